// The filter body for x86-64 CPUs without AVX2, with SSE2 alone (every
// x86-64 CPU has it), 64 positions a step in four rows of 16. SSE2 has no byte
// shuffle, so the positions are first tested against the few ranges of bytes
// that cover what keys allow at one or two fingerprint bytes; those that pass
// are looked up in the exact tables. The filter is case-blind: a byte is
// tested with its 20h bit set (a letter as its lower-case one), and the exact
// tables it looks up let a lower-case letter through where they let its
// upper-case one through.
#include <emmintrin.h>

#include <utility>

#include "stats/fast_scan/door_key_filter.h"

namespace quorvel {
namespace {

__m128i Load(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

unsigned Mask(__m128i v) { return unsigned(_mm_movemask_epi8(v)); }

// What one call works with: the stages' ranges and the pairs as broadcast
// bytes, and the exact tables case-blind. A position's first two bytes are
// compared as a pair where the exact tables let few pairs through (four
// instructions a pair, as for a range).
struct Setup {
  int count = 0;
  int offset[3] = {};
  int ranges[3] = {};
  // Range j of stage i: the bytes from[i][j] to from[i][j] + span[i][j].
  __m128i from[3][kStageRanges];
  __m128i span[3][kStageRanges];
  const BucketBits (*exact)[256] = nullptr;
  int pairs = 0;
  __m128i pair[kMaxPairs][2];
};

// A step's 64 positions as four rows of 16 bytes.
using Rows = __m128i[4];

// Joins the bits of the four rows, row r as bits 16r to 16r + 15.
inline __attribute__((always_inline)) uint64_t Bits(const Rows& rows) {
  return uint64_t(Mask(rows[0])) | uint64_t(Mask(rows[1])) << 16 |
         uint64_t(Mask(rows[2])) << 32 | uint64_t(Mask(rows[3])) << 48;
}

// Lowers each byte of least to 0 where the byte of v (20h set) lies in
// the range: v - from wraps past span for the bytes below it.
inline __attribute__((always_inline)) void InRange(const __m128i& from,
                                                   const __m128i& span,
                                                   const Rows& v, Rows& least) {
  for (int r = 0; r < 4; ++r)
    least[r] =
        _mm_min_epu8(least[r], _mm_subs_epu8(_mm_sub_epi8(v[r], from), span));
}

// The positions of the 64 in v (20h set) that lie in one of the ranges of
// stage i, the tests laid out in a row that is jumped into once a step
// (for a stage, the same jump each step).
inline __attribute__((always_inline)) uint64_t Passing(const Setup& s, int i,
                                                       const Rows& v) {
  Rows least;
  for (int r = 0; r < 4; ++r)
    least[r] = _mm_subs_epu8(_mm_sub_epi8(v[r], s.from[i][0]), s.span[i][0]);
  switch (s.ranges[i]) {
    case 8:
      InRange(s.from[i][7], s.span[i][7], v, least);
      [[fallthrough]];
    case 7:
      InRange(s.from[i][6], s.span[i][6], v, least);
      [[fallthrough]];
    case 6:
      InRange(s.from[i][5], s.span[i][5], v, least);
      [[fallthrough]];
    case 5:
      InRange(s.from[i][4], s.span[i][4], v, least);
      [[fallthrough]];
    case 4:
      InRange(s.from[i][3], s.span[i][3], v, least);
      [[fallthrough]];
    case 3:
      InRange(s.from[i][2], s.span[i][2], v, least);
      [[fallthrough]];
    case 2:
      InRange(s.from[i][1], s.span[i][1], v, least);
      [[fallthrough]];
    default:
      break;
  }
  const __m128i zero = _mm_setzero_si128();
  for (int r = 0; r < 4; ++r) least[r] = _mm_cmpeq_epi8(least[r], zero);
  return Bits(least);
}

// Appends the positions base + bit of mask that the exact tables let
// through, without a branch on the tables; the first two without a branch
// at all (a step rarely holds more).
inline __attribute__((always_inline)) uint32_t* Exact(
    const Setup& s, const unsigned char* bytes, size_t base, uint64_t mask,
    uint32_t* next) {
  auto one = [&s, bytes, base, &next](uint64_t bits) {
    size_t at = base + unsigned(__builtin_ctzll(bits | uint64_t(1) << 63));
    *next = uint32_t(at);
    unsigned buckets = s.exact[0][bytes[at]] & s.exact[1][bytes[at + 1]] &
                       s.exact[2][bytes[at + 2]] & s.exact[3][bytes[at + 3]];
    next += unsigned(bits != 0) & unsigned(buckets != 0);
  };
  one(mask);
  mask &= mask - 1;
  one(mask);
  for (mask &= mask - 1; mask != 0; mask &= mask - 1) one(mask);
  return next;
}

// The set bits of a and b, counted in halves, quarters and nibbles (SSE2
// CPUs may lack POPCNT).
inline __attribute__((always_inline)) unsigned CountBits(uint64_t a,
                                                         uint64_t b) {
  __m128i v = _mm_set_epi64x(int64_t(b), int64_t(a));
  v = _mm_sub_epi8(v, _mm_and_si128(_mm_srli_epi16(v, 1), _mm_set1_epi8(0x55)));
  const __m128i quarters = _mm_set1_epi8(0x33);
  v = _mm_add_epi8(_mm_and_si128(v, quarters),
                   _mm_and_si128(_mm_srli_epi16(v, 2), quarters));
  v = _mm_and_si128(_mm_add_epi8(v, _mm_srli_epi16(v, 4)), _mm_set1_epi8(0x0F));
  __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
  return unsigned(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}

// The positions start to end - 1 that pass(p) lets through (the 64 at p
// as bits), then the exact tables; 64 positions a step, with what they tell
// of the lines. A NUL, a 1Ah or a lone LF before a CR is looked for across
// the steps, in rows: past the end of the text there are none.
template <typename Pass>
inline __attribute__((always_inline)) size_t Blocks(
    const Setup& s, const char* text, size_t start, size_t end,
    uint32_t* candidates, SliceMarks* marks, Pass pass) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i eof = _mm_set1_epi8(0x1A);
  uint32_t* next = candidates;
  __m128i least = _mm_set1_epi8(-1);
  uint64_t lone = 0;
  uint32_t ends = marks->ends;
  for (size_t base = start; base < end; base += 64) {
    const char* p = text + base;
    Rows crs, lf_next;
    for (int r = 0; r < 4; ++r) {
      __m128i v = Load(p + 16 * r);
      crs[r] = _mm_cmpeq_epi8(v, cr);
      lf_next[r] = _mm_cmpeq_epi8(Load(p + 16 * r + 1), lf);
      // A byte of least is 0 once one was NUL or 1Ah.
      least = _mm_min_epu8(least, _mm_min_epu8(v, _mm_xor_si128(v, eof)));
    }
    uint64_t cr_bits = Bits(crs), lf_bits = Bits(lf_next);
    uint64_t mask = pass(p);
    uint64_t inside = ~uint64_t(0);
    if (end - base < 64) inside = (uint64_t(1) << (end - base)) - 1;
    cr_bits &= inside;
    mask &= inside;
    // An LF not right after a CR is rare: only then is the byte after it
    // looked at.
    if (uint64_t loose = lf_bits & ~cr_bits & inside; loose != 0) {
      Rows cr_after;
      for (int r = 0; r < 4; ++r)
        cr_after[r] = _mm_cmpeq_epi8(Load(p + 16 * r + 2), cr);
      lone |= loose & Bits(cr_after);
    }
    marks->crs[base / 64] = cr_bits;
    marks->ends_before[base / 64] = ends;
    ends += CountBits(cr_bits, cr_bits & lf_bits);
    next = Exact(s, bytes, base, mask, next);
  }
  marks->ends = ends;
  if (Mask(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0)
    marks->special = true;
  if (lone != 0) marks->lone_lf_cr = true;
  return size_t(next - candidates);
}

// The positions start to end - 1 through the stages (none: every
// position), then the exact tables.
// The 64 positions at p that pass stage i. Each stage is its own row of
// tests, so that each jump into one always goes to the same place.
template <int i>
inline __attribute__((always_inline)) uint64_t Stage(const Setup& s,
                                                     const char* p) {
  Rows v;
  for (int r = 0; r < 4; ++r)
    v[r] = _mm_or_si128(Load(p + 16 * r + s.offset[i]), _mm_set1_epi8(0x20));
  return Passing(s, i, v);
}

template <int stages>
size_t Scan(const Setup& s, const char* text, size_t start, size_t end,
            uint32_t* candidates, SliceMarks* marks) {
  auto pass = [&](const char* p) {
    uint64_t mask = ~uint64_t(0);
    if constexpr (stages > 0) mask &= Stage<0>(s, p);
    if constexpr (stages > 1) mask &= Stage<1>(s, p);
    if constexpr (stages > 2) mask &= Stage<2>(s, p);
    return mask;
  };
  return Blocks(s, text, start, end, candidates, marks, pass);
}

// The positions start to end - 1 whose first two bytes (20h set) are one
// of the n pairs.
template <int n>
size_t ScanPairs(const Setup& s, const char* text, size_t start, size_t end,
                 uint32_t* candidates, SliceMarks* marks) {
  const __m128i bit = _mm_set1_epi8(0x20);
  auto pass = [&s, bit](const char* p) {
    Rows any;
    for (int r = 0; r < 4; ++r) {
      __m128i first = _mm_or_si128(Load(p + 16 * r), bit);
      __m128i second = _mm_or_si128(Load(p + 16 * r + 1), bit);
      any[r] = _mm_and_si128(_mm_cmpeq_epi8(first, s.pair[0][0]),
                             _mm_cmpeq_epi8(second, s.pair[0][1]));
      for (int i = 1; i < n; ++i)
        any[r] = _mm_or_si128(
            any[r], _mm_and_si128(_mm_cmpeq_epi8(first, s.pair[i][0]),
                                  _mm_cmpeq_epi8(second, s.pair[i][1])));
    }
    return Bits(any);
  };
  return Blocks(s, text, start, end, candidates, marks, pass);
}

using ScanFn = size_t (*)(const Setup&, const char*, size_t, size_t, uint32_t*,
                          SliceMarks*);

template <int... n>
constexpr ScanFn kPairScans[] = {ScanPairs<n + 1>...};

template <int... n>
constexpr const ScanFn* PairScans(std::integer_sequence<int, n...>) {
  return kPairScans<n...>;
}

}  // namespace

bool Sse2Runs() { return true; }

size_t Sse2Filter(const KeyFilter& filter, const char* text, size_t start,
                  size_t end, uint32_t* candidates, SliceMarks* marks) {
  Setup s;
  int ranges = 0;
  for (const KeyFilter::Stage& stage : filter.stages) {
    if (stage.count == 0) continue;
    int i = s.count++;
    s.offset[i] = stage.offset;
    s.ranges[i] = stage.ranges;
    for (int j = 0; j < stage.ranges; ++j) {
      s.from[i][j] = _mm_set1_epi8(char(stage.range_from[j]));
      s.span[i][j] =
          _mm_set1_epi8(char(stage.range_last[j] - stage.range_from[j]));
    }
    ranges += s.ranges[i];
  }
  s.exact = filter.blind;
  s.pairs = filter.pair_count;
  if (s.pairs > 0 && s.pairs < ranges) {
    for (int k = 0; k < s.pairs; ++k) {
      s.pair[k][0] = _mm_set1_epi8(char(filter.pairs[k][0]));
      s.pair[k][1] = _mm_set1_epi8(char(filter.pairs[k][1]));
    }
    return PairScans(std::make_integer_sequence<int, kMaxPairs>())[s.pairs - 1](
        s, text, start, end, candidates, marks);
  }
  constexpr ScanFn kScans[] = {Scan<0>, Scan<1>, Scan<2>, Scan<3>};
  return kScans[s.count](s, text, start, end, candidates, marks);
}

}  // namespace quorvel
