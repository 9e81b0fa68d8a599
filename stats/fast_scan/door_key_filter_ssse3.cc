// The filter body for x86-64 CPUs with SSSE3 but without AVX2 (most of
// those made before AVX2): the AVX2 body's byte shuffles on 16 positions at
// a time, 64 positions a step. Its functions are built for SSSE3 alone and
// entered only when the CPU reports it; they use no POPCNT, which some of
// these CPUs lack.
#include <tmmintrin.h>

#include "stats/fast_scan/door_key_filter.h"

namespace quorvel {
namespace {

#define QV_SSSE3 __attribute__((target("ssse3")))

QV_SSSE3 __m128i Load(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

QV_SSSE3 __m128i Table(const uint8_t* sixteen) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen));
}

// Half h of the tables holds buckets 8h to 8h + 7.
struct Tables {
  __m128i low[2][3], high[2][3];
};

// The buckets that bytes v allow as fingerprint byte k, in the first H
// halves.
struct Halves {
  __m128i half[2];
};
template <int H>
QV_SSSE3 Halves Allowed(const Tables& t, int k, __m128i v) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  __m128i low = _mm_and_si128(v, nibble);
  __m128i top = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
  Halves allowed;
  for (int h = 0; h < H; ++h)
    allowed.half[h] = _mm_and_si128(_mm_shuffle_epi8(t.low[h][k], low),
                                    _mm_shuffle_epi8(t.high[h][k], top));
  return allowed;
}

// The positions of the 16 at p whose first three fingerprint bytes pass
// (as in the AVX2 body), as bits, with the buckets of H halves.
template <int H>
QV_SSSE3 uint64_t Passing(const Tables& t, const char* p) {
  Halves a = Allowed<H>(t, 0, Load(p)), b = Allowed<H>(t, 1, Load(p + 1)),
         c = Allowed<H>(t, 2, Load(p + 2));
  __m128i hit = _mm_and_si128(_mm_and_si128(a.half[0], b.half[0]), c.half[0]);
  if (H == 2)
    hit = _mm_or_si128(
        hit, _mm_and_si128(_mm_and_si128(a.half[1], b.half[1]), c.half[1]));
  return 0xFFFFu &
         ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(hit, _mm_setzero_si128())));
}

// The bytes of the 16 at p that are c, as bits.
QV_SSSE3 uint64_t Equal(const char* p, char c) {
  return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(Load(p), _mm_set1_epi8(c))));
}

// The least of what the 16 at p give for NUL and 1Ah, each byte taken
// with its value XOR 1Ah, into least: a byte of it is 0 once one was either.
QV_SSSE3 __m128i Special(const char* p, __m128i least) {
  __m128i v = Load(p);
  __m128i other = _mm_xor_si128(v, _mm_set1_epi8(0x1A));
  return _mm_min_epu8(least, _mm_min_epu8(v, other));
}

// The bytes of the 64 at p that are c.
QV_SSSE3 uint64_t Equal64(const char* p, char c) {
  return Equal(p, c) | Equal(p + 16, c) << 16 | Equal(p + 32, c) << 32 |
         Equal(p + 48, c) << 48;
}

// The set bits of a and b, counted with byte shuffles (some of these CPUs
// lack POPCNT).
QV_SSSE3 unsigned CountBits(uint64_t a, uint64_t b) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i bits =
      _mm_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
  __m128i v = _mm_set_epi64x(int64_t(b), int64_t(a));
  __m128i low = _mm_shuffle_epi8(bits, _mm_and_si128(v, nibble));
  __m128i high =
      _mm_shuffle_epi8(bits, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
  __m128i sums = _mm_sad_epu8(_mm_add_epi8(low, high), _mm_setzero_si128());
  return unsigned(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}

// Appends the positions base + bit of the bits; two are written whether
// they exist or not, without a branch (a 64-byte block rarely holds more).
uint32_t* AppendPositions(uint32_t* out, uint32_t base, uint64_t bits) {
  constexpr uint64_t kTop = uint64_t(1) << 63;
  for (int i = 0; i < 2; ++i) {
    *out = base + unsigned(__builtin_ctzll(bits | kTop));
    out += bits != 0;
    bits &= bits - 1;
  }
  for (; bits != 0; bits &= bits - 1)
    *out++ = base + unsigned(__builtin_ctzll(bits));
  return out;
}

}  // namespace

bool Ssse3Runs() { return __builtin_cpu_supports("ssse3"); }

namespace {

template <int H>
QV_SSSE3 size_t Filter(const KeyFilter& filter, const char* text, size_t start,
                       size_t end, uint32_t* candidates, SliceMarks* marks) {
  Tables t;
  for (int h = 0; h < H; ++h) {
    for (int k = 0; k < 3; ++k) {
      t.low[h][k] = Table(filter.low4[h][k]);
      t.high[h][k] = Table(filter.high4[h][k]);
    }
  }
  uint32_t* next_candidate = candidates;
  // Past the end of the text there is no NUL or 1Ah to find.
  __m128i least = _mm_set1_epi8(-1);
  uint64_t lone = 0;
  uint32_t ends = marks->ends;
  for (size_t base = start; base < end; base += 64) {
    const char* p = text + base;
    uint64_t crs = Equal64(p, '\r');
    uint64_t lf_next = Equal64(p + 1, '\n');
    for (int r = 0; r < 64; r += 16) least = Special(p + r, least);
    uint64_t mask = Passing<H>(t, p) | Passing<H>(t, p + 16) << 16 |
                    Passing<H>(t, p + 32) << 32 | Passing<H>(t, p + 48) << 48;
    uint64_t inside = ~uint64_t(0);
    if (end - base < 64) inside = (uint64_t(1) << (end - base)) - 1;
    // An LF not right after a CR is rare: only then is the byte after it
    // looked at.
    uint64_t loose = lf_next & ~crs & inside;
    if (loose != 0) lone |= loose & Equal64(p + 2, '\r');
    crs &= inside;
    mask &= inside;
    marks->crs[base / 64] = crs;
    marks->ends_before[base / 64] = ends;
    ends += CountBits(crs, crs & lf_next);
    next_candidate = AppendPositions(next_candidate, uint32_t(base), mask);
  }
  marks->ends = ends;
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0)
    marks->special = true;
  if (lone != 0) marks->lone_lf_cr = true;
  return size_t(next_candidate - candidates);
}

}  // namespace

size_t Ssse3Filter(const KeyFilter& filter, const char* text, size_t start,
                   size_t end, uint32_t* candidates, SliceMarks* marks) {
  return filter.halves == 2
             ? Filter<2>(filter, text, start, end, candidates, marks)
             : Filter<1>(filter, text, start, end, candidates, marks);
}

}  // namespace quorvel
