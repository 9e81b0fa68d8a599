// The filter body for x86-64 CPUs with AVX2, 64 positions a step, on the
// text as it is read (its tables are case-blind). Its
// functions are built for AVX2 alone and entered only when the CPU reports
// it.
#include <immintrin.h>

#include <cstring>

#include "stats/fast_scan/door_key_filter.h"

namespace quorvel {
namespace {

__attribute__((target("avx2"))) __m256i Table(const uint8_t* sixteen) {
  return _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen)));
}

// Half h of the tables holds buckets 8h to 8h + 7.
struct Tables {
  __m256i low[2][3], high[2][3];
};

__attribute__((target("avx2"))) __m256i Load(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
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

// The positions of the 32 at p whose fingerprint passes, as bits, with the
// buckets of H halves. Only its first three bytes are looked at: a fourth
// lets few positions less through on made-up logs and takes more registers
// than there are, costing more than it saves. Each byte's buckets are taken
// into those of the bytes before it at once, so that few vectors are live
// besides the tables.
template <int H>
__attribute__((target("avx2"), always_inline)) inline uint64_t Passing(
    const Tables& t, const char* p) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  __m256i hit[2];
  for (int k = 0; k < 3; ++k) {
    __m256i v = Load(p + k);
    __m256i low = _mm256_and_si256(v, nibble);
    __m256i top = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    for (int h = 0; h < H; ++h) {
      __m256i allowed =
          _mm256_and_si256(_mm256_shuffle_epi8(t.low[h][k], low),
                           _mm256_shuffle_epi8(t.high[h][k], top));
      hit[h] = k == 0 ? allowed : _mm256_and_si256(hit[h], allowed);
    }
  }
  if (H == 2) hit[0] = _mm256_or_si256(hit[0], hit[1]);
  return ~unsigned(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(hit[0], _mm256_setzero_si256())));
}

// The bytes of the 32 at p that are c, as bits.
__attribute__((target("avx2"))) uint64_t Equal(const char* p, char c) {
  return unsigned(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(Load(p), _mm256_set1_epi8(c))));
}

// The same for the 64 at p.
__attribute__((target("avx2"))) uint64_t Equal64(const char* p, char c) {
  return Equal(p, c) | Equal(p + 32, c) << 32;
}

// The least of what the 32 at p give for NUL and 1Ah, each byte taken
// with its value XOR 1Ah, into least: a byte of it is 0 once one was either.
__attribute__((target("avx2"))) __m256i Special(const char* p, __m256i least) {
  __m256i v = Load(p);
  __m256i other = _mm256_xor_si256(v, _mm256_set1_epi8(0x1A));
  return _mm256_min_epu8(least, _mm256_min_epu8(v, other));
}

// What the line steps of one call gather.
struct Gathered {
  uint32_t ends;
  uint64_t lone = 0;
  // Past the end of the text there is no NUL or 1Ah to find.
  __m256i least;
};

// The line ends, NULs and 1Ahs of the 64 positions at base, those of inside
// alone.
__attribute__((target("avx2,popcnt"), always_inline)) inline void LineStep(
    const char* text, size_t base, uint64_t inside, SliceMarks* marks,
    Gathered* g) {
  const char* p = text + base;
  uint64_t crs = Equal64(p, '\r') & inside;
  uint64_t lf_next = Equal64(p + 1, '\n');
  g->least = Special(p + 32, Special(p, g->least));
  // An LF not right after a CR is rare: only then is the byte after it
  // looked at.
  uint64_t loose = lf_next & ~crs & inside;
  if (loose != 0) g->lone |= loose & Equal64(p + 2, '\r');
  marks->crs[base / 64] = crs;
  marks->ends_before[base / 64] = g->ends;
  g->ends +=
      unsigned(__builtin_popcountll(crs) + __builtin_popcountll(crs & lf_next));
}

// The candidates of the 64 positions at base, those of inside alone.
template <int H>
__attribute__((target("avx2,popcnt"), always_inline)) inline uint32_t* KeyStep(
    const Tables& t, const char* text, size_t base, uint64_t inside,
    uint32_t* next_candidate) {
  const char* p = text + base;
  uint64_t mask = (Passing<H>(t, p) | Passing<H>(t, p + 32) << 32) & inside;
  return AppendPositions(next_candidate, uint32_t(base), mask);
}

}  // namespace

// Every CPU with AVX2 has POPCNT too; both are asked, to be sure.
bool Avx2Runs() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

namespace {

template <int H>
__attribute__((target("avx2,popcnt"))) size_t Filter(const KeyFilter& filter,
                                                     const char* text,
                                                     size_t start, size_t end,
                                                     uint32_t* candidates,
                                                     SliceMarks* marks) {
  Tables t;
  for (int h = 0; h < H; ++h) {
    for (int k = 0; k < 3; ++k) {
      t.low[h][k] = Table(filter.low4[h][k]);
      t.high[h][k] = Table(filter.high4[h][k]);
    }
  }
  // The line ends first, then the keys, each pass over the slice on its
  // own: together they would need more vector registers than there are.
  // 64 positions a step, the last step cut at the end.
  Gathered g{marks->ends, 0, _mm256_set1_epi8(-1)};
  size_t base = start;
  for (; end - base >= 64; base += 64)
    LineStep(text, base, ~uint64_t(0), marks, &g);
  uint64_t last = (uint64_t(1) << (end - base)) - 1;
  if (base < end) LineStep(text, base, last, marks, &g);
  marks->ends = g.ends;
  __m256i zero = _mm256_cmpeq_epi8(g.least, _mm256_setzero_si256());
  if (!_mm256_testz_si256(zero, zero)) marks->special = true;
  if (g.lone != 0) marks->lone_lf_cr = true;
  // Fingerprint bytes at or past the width allow every byte: no need to
  // leave them out.
  uint32_t* next = candidates;
  for (base = start; end - base >= 64; base += 64)
    next = KeyStep<H>(t, text, base, ~uint64_t(0), next);
  if (base < end) next = KeyStep<H>(t, text, base, last, next);
  return size_t(next - candidates);
}

}  // namespace

size_t Avx2Filter(const KeyFilter& filter, const char* text, size_t start,
                  size_t end, uint32_t* candidates, SliceMarks* marks) {
  return filter.halves == 2
             ? Filter<2>(filter, text, start, end, candidates, marks)
             : Filter<1>(filter, text, start, end, candidates, marks);
}

namespace {

// The keys whose heads are the eight bytes at p, upper-cased: four heads
// at a time, runs of them.
__attribute__((target("avx2"), always_inline)) inline uint64_t HeadsMatching(
    const KeyHeads& heads, int runs, const char* p) {
  int64_t word;
  std::memcpy(&word, p, sizeof word);
  __m256i text = _mm256_set1_epi64x(word);
  // 'a' to 'z' (bytes from 80h on compare as negative).
  __m256i lower =
      _mm256_and_si256(_mm256_cmpgt_epi8(text, _mm256_set1_epi8('a' - 1)),
                       _mm256_cmpgt_epi8(_mm256_set1_epi8('z' + 1), text));
  text = _mm256_sub_epi8(text, _mm256_and_si256(lower, _mm256_set1_epi8(0x20)));
  uint64_t matching = 0;
  for (int r = 0; r < runs; ++r) {
    __m256i mask = _mm256_loadu_si256(
        reinterpret_cast<const __m256i*>(heads.mask + 4 * r));
    __m256i head = _mm256_loadu_si256(
        reinterpret_cast<const __m256i*>(heads.head + 4 * r));
    __m256i same = _mm256_cmpeq_epi64(_mm256_and_si256(text, mask), head);
    matching |=
        uint64_t(unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(same))))
        << (4 * r);
  }
  return matching;
}

}  // namespace

// Without a branch on any candidate.
__attribute__((target("avx2"))) size_t Avx2KeepHeads(const KeyHeads& heads,
                                                     const char* text,
                                                     uint32_t* candidates,
                                                     size_t n,
                                                     uint64_t* matching) {
  int runs = (heads.count + 3) / 4;
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    uint32_t position = candidates[i];
    uint64_t keys = HeadsMatching(heads, runs, text + position);
    candidates[kept] = position;
    matching[kept] = keys;
    kept += keys != 0;
  }
  return kept;
}

}  // namespace quorvel
