// The filter body for x86-64 CPUs with AVX-512 byte instructions (BW, VBMI
// and VBMI2), 64 positions a step, on the text as it is read. Each fingerprint
// byte is looked up whole, in a table of 128 entries (its low seven bits),
// so far fewer positions pass than through the other bodies' split tables.
// Its functions are built for AVX-512 alone and entered only when the CPU
// (and the system, which must keep the registers) reports it.
#include <immintrin.h>

#include <cstring>

#include "stats/fast_scan/door_key_filter.h"

namespace quorvel {
namespace {

#define QV_AVX512                                              \
  __attribute__((                                              \
      target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt," \
             "bmi")))

// Half h of the tables holds buckets 8h to 8h + 7; each fingerprint byte
// has two registers of 64 entries.
template <int H, int B>
struct Tables {
  __m512i low[H][B], high[H][B];
};

QV_AVX512 __m512i Load(const char* p) { return _mm512_loadu_si512(p); }

// Appends the positions base + bit of the bits, without a branch but for
// a block of more than sixteen (rare): they are packed into bytes, widened
// and stored sixteen at a time, whether they exist or not (out has room).
QV_AVX512 uint32_t* AppendPositions(uint32_t* out, uint32_t base,
                                    uint64_t bits) {
  const __m512i iota = _mm512_set_epi8(
      63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
      45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28,
      27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9,
      8, 7, 6, 5, 4, 3, 2, 1, 0);
  // Byte 4j of a word takes packed byte j (then j + 16, ...); the others
  // are cleared.
  constexpr uint64_t kFirstBytes = 0x1111111111111111u;
  __m512i widen =
      _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  __m512i packed = _mm512_maskz_compress_epi8(bits, iota);
  __m512i at = _mm512_set1_epi32(int(base));
  auto count = unsigned(__builtin_popcountll(bits));
  for (unsigned i = 0;; i += 16) {
    __m512i wide = _mm512_maskz_permutexvar_epi8(kFirstBytes, widen, packed);
    _mm512_storeu_si512(out + i, _mm512_add_epi32(wide, at));
    if (i + 16 >= count) break;
    widen = _mm512_add_epi32(widen, _mm512_set1_epi32(16));
  }
  return out + count;
}

// What the steps of one call gather besides the marks.
struct Gathered {
  uint32_t ends;
  uint64_t lone = 0;
  uint64_t special = 0;
};

// The positions of the 64 at p (those of inside alone) whose first B
// fingerprint bytes pass, with the buckets of H halves; notes their line
// ends, NULs and 1Ahs on the way.
template <int H, int B>
QV_AVX512 __attribute__((always_inline)) inline uint64_t Step(
    const Tables<H, B>& t, const char* p, uint64_t inside, size_t word,
    SliceMarks* marks, Gathered* g) {
  // Every load before the marks are stored: the stores could be to the
  // text, for all the compiler knows.
  __m512i v[4];
  v[0] = Load(p);
  v[1] = Load(p + 1);
  v[2] = Load(p + 2);
  if (B == 4) v[3] = Load(p + 3);
  uint64_t crs = _mm512_cmpeq_epi8_mask(v[0], _mm512_set1_epi8('\r')) & inside;
  uint64_t lf_next = _mm512_cmpeq_epi8_mask(v[1], _mm512_set1_epi8('\n'));
  g->special |= (_mm512_cmpeq_epi8_mask(v[0], _mm512_setzero_si512()) |
                 _mm512_cmpeq_epi8_mask(v[0], _mm512_set1_epi8(0x1A))) &
                inside;
  // An LF not right after a CR, right before one.
  g->lone |= lf_next & ~crs & inside &
             _mm512_cmpeq_epi8_mask(v[2], _mm512_set1_epi8('\r'));
  marks->crs[word] = crs;
  marks->ends_before[word] = g->ends;
  g->ends +=
      unsigned(__builtin_popcountll(crs) + __builtin_popcountll(crs & lf_next));
  uint64_t passing = 0;
  for (int h = 0; h < H; ++h) {
    __m512i hit = _mm512_permutex2var_epi8(t.low[h][0], v[0], t.high[h][0]);
    for (int k = 1; k < B; ++k)
      hit = _mm512_and_si512(
          hit, _mm512_permutex2var_epi8(t.low[h][k], v[k], t.high[h][k]));
    passing |= _mm512_test_epi8_mask(hit, hit);
  }
  return passing & inside;
}

template <int H, int B>
QV_AVX512 size_t Filter(const KeyFilter& filter, const char* text, size_t start,
                        size_t end, uint32_t* candidates, SliceMarks* marks) {
  Tables<H, B> t;
  for (int h = 0; h < H; ++h) {
    for (int k = 0; k < B; ++k) {
      t.low[h][k] = _mm512_loadu_si512(filter.seven[h][k]);
      t.high[h][k] = _mm512_loadu_si512(filter.seven[h][k] + 64);
    }
  }
  Gathered g{marks->ends};
  uint32_t* next = candidates;
  size_t base = start;
  for (; end - base >= 64; base += 64) {
    uint64_t mask = Step(t, text + base, ~uint64_t(0), base / 64, marks, &g);
    next = AppendPositions(next, uint32_t(base), mask);
  }
  if (base < end) {
    uint64_t last = (uint64_t(1) << (end - base)) - 1;
    uint64_t mask = Step(t, text + base, last, base / 64, marks, &g);
    next = AppendPositions(next, uint32_t(base), mask);
  }
  marks->ends = g.ends;
  if (g.special != 0) marks->special = true;
  if (g.lone != 0) marks->lone_lf_cr = true;
  return size_t(next - candidates);
}

}  // namespace

bool Avx512Runs() {
  return __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") &&
         __builtin_cpu_supports("popcnt");
}

namespace {

// The keys whose heads are the eight bytes at p, upper-cased: eight heads
// at a time.
template <int Runs>
QV_AVX512 __attribute__((always_inline)) inline uint64_t HeadsMatching(
    const KeyHeads& heads, const char* p) {
  int64_t word;
  std::memcpy(&word, p, sizeof word);
  __m512i text = _mm512_set1_epi64(word);
  __mmask64 lower =
      _mm512_cmp_epu8_mask(_mm512_sub_epi8(text, _mm512_set1_epi8('a')),
                           _mm512_set1_epi8(26), _MM_CMPINT_LT);
  text = _mm512_mask_sub_epi8(text, lower, text, _mm512_set1_epi8(0x20));
  uint64_t matching = 0;
  for (int r = 0; r < Runs; ++r) {
    __m512i kept =
        _mm512_and_si512(text, _mm512_loadu_si512(heads.mask + 8 * r));
    matching |= uint64_t(_mm512_cmpeq_epi64_mask(
                    kept, _mm512_loadu_si512(heads.head + 8 * r)))
                << (8 * r);
  }
  return matching;
}

template <int Runs>
QV_AVX512 size_t KeepHeads(const KeyHeads& heads, const char* text,
                           uint32_t* candidates, size_t n, uint64_t* matching) {
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    uint32_t position = candidates[i];
    uint64_t keys = HeadsMatching<Runs>(heads, text + position);
    candidates[kept] = position;
    matching[kept] = keys;
    kept += keys != 0;
  }
  return kept;
}

}  // namespace

// Without a branch on any candidate. With the number of runs fixed, the
// heads stay in registers for the whole slice.
size_t Avx512KeepHeads(const KeyHeads& heads, const char* text,
                       uint32_t* candidates, size_t n, uint64_t* matching) {
  switch ((heads.count + 7) / 8) {
    case 0:
    case 1:
      return KeepHeads<1>(heads, text, candidates, n, matching);
    case 2:
      return KeepHeads<2>(heads, text, candidates, n, matching);
    case 3:
      return KeepHeads<3>(heads, text, candidates, n, matching);
    case 4:
      return KeepHeads<4>(heads, text, candidates, n, matching);
    case 5:
      return KeepHeads<5>(heads, text, candidates, n, matching);
    case 6:
      return KeepHeads<6>(heads, text, candidates, n, matching);
    case 7:
      return KeepHeads<7>(heads, text, candidates, n, matching);
    default:
      return KeepHeads<8>(heads, text, candidates, n, matching);
  }
}

// Fingerprint bytes at or past the width allow every byte: looking them up
// would pass every position they are looked up for.
size_t Avx512Filter(const KeyFilter& filter, const char* text, size_t start,
                    size_t end, uint32_t* candidates, SliceMarks* marks) {
  bool two = filter.halves == 2;
  switch (filter.width) {
    case 1:
      return two ? Filter<2, 1>(filter, text, start, end, candidates, marks)
                 : Filter<1, 1>(filter, text, start, end, candidates, marks);
    case 2:
      return two ? Filter<2, 2>(filter, text, start, end, candidates, marks)
                 : Filter<1, 2>(filter, text, start, end, candidates, marks);
    case 3:
      return two ? Filter<2, 3>(filter, text, start, end, candidates, marks)
                 : Filter<1, 3>(filter, text, start, end, candidates, marks);
    default:
      return two ? Filter<2, 4>(filter, text, start, end, candidates, marks)
                 : Filter<1, 4>(filter, text, start, end, candidates, marks);
  }
}

}  // namespace quorvel
