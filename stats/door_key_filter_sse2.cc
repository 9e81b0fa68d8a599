// The filter body for x86-64 CPUs without AVX2, with SSE2 alone (every
// x86-64 CPU has it), 16 positions a step. SSE2 has no byte shuffle, so the
// positions are first compared against the few bytes that keys allow at one
// or two fingerprint bytes; those that pass are looked up in the exact
// tables. The filter is case-blind: a byte is compared with its 20h bit set
// (a letter as its lower-case one), and the exact tables it looks up let a
// lower-case letter through where they let its upper-case one through.
#include <emmintrin.h>

#include <cstring>
#include <utility>

#include "stats/door_key_filter.h"

namespace quorvel {
namespace {

__m128i Load(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

unsigned Mask(__m128i v) { return unsigned(_mm_movemask_epi8(v)); }

// A position's first two bytes are compared as a pair where the exact
// tables let few pairs through (four instructions a pair, against two a byte
// for the stages).
constexpr int kMaxPairs = 24;

// What one call works with: the stages as broadcast bytes with the 20h bit
// set, and the exact tables case-blind.
struct Setup {
  int count = 0;
  int offset[3] = {};
  int bytes[3] = {};
  __m128i wanted[3][kStageBytes];
  uint8_t exact[kFingerprint][256];
  // The pairs of first and second bytes (20h set) that the exact tables let
  // through, where they are few.
  int pairs = 0;
  __m128i pair[kMaxPairs][2];
};

// The positions of the 16 in v (20h set) that are one of the bytes of stage
// i, the compares laid out in a row that is jumped into (for a stage, the
// same jump each step).
inline __attribute__((always_inline)) unsigned Passing(const Setup& s, int i,
                                                       __m128i v) {
  __m128i any = _mm_cmpeq_epi8(v, s.wanted[i][0]);
  switch (s.bytes[i]) {
    case 16:
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, s.wanted[i][15]));
      [[fallthrough]];
    case 15:
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, s.wanted[i][14]));
      [[fallthrough]];
    case 14:
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, s.wanted[i][13]));
      [[fallthrough]];
    case 13:
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, s.wanted[i][12]));
      [[fallthrough]];
    case 12:
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, s.wanted[i][11]));
      [[fallthrough]];
    case 11:
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, s.wanted[i][10]));
      [[fallthrough]];
    case 10:
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, s.wanted[i][9]));
      [[fallthrough]];
    case 9:
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, s.wanted[i][8]));
      [[fallthrough]];
    case 8:
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, s.wanted[i][7]));
      [[fallthrough]];
    case 7:
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, s.wanted[i][6]));
      [[fallthrough]];
    case 6:
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, s.wanted[i][5]));
      [[fallthrough]];
    case 5:
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, s.wanted[i][4]));
      [[fallthrough]];
    case 4:
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, s.wanted[i][3]));
      [[fallthrough]];
    case 3:
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, s.wanted[i][2]));
      [[fallthrough]];
    case 2:
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, s.wanted[i][1]));
      [[fallthrough]];
    default:
      break;
  }
  return Mask(any);
}

// Appends the positions base + bit of mask that the exact tables let
// through, without a branch on the tables.
inline __attribute__((always_inline)) uint32_t* Exact(
    const Setup& s, const unsigned char* bytes, size_t base, uint64_t mask,
    uint32_t* next) {
  for (; mask != 0; mask &= mask - 1) {
    size_t at = base + unsigned(__builtin_ctzll(mask));
    *next = uint32_t(at);
    next += (s.exact[0][bytes[at]] & s.exact[1][bytes[at + 1]] &
             s.exact[2][bytes[at + 2]] & s.exact[3][bytes[at + 3]]) != 0;
  }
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

// What 16 positions at p tell of the lines, as bits: the CRs, the bytes
// followed by an LF, the non-CRs followed by an LF and a CR, and the NUL
// and 1Ah bytes.
struct LineBits {
  uint64_t crs, lf_next, lone, special;
};

inline __attribute__((always_inline)) LineBits Lines(const char* p, __m128i v) {
  const __m128i cr = _mm_set1_epi8('\r');
  __m128i crs = _mm_cmpeq_epi8(v, cr);
  __m128i lf_next = _mm_cmpeq_epi8(Load(p + 1), _mm_set1_epi8('\n'));
  __m128i lone = _mm_andnot_si128(
      crs, _mm_and_si128(lf_next, _mm_cmpeq_epi8(Load(p + 2), cr)));
  __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                 _mm_cmpeq_epi8(v, _mm_set1_epi8(0x1A)));
  return {Mask(crs), Mask(lf_next), Mask(lone), Mask(special)};
}

// The positions start to end - 1 that pass(p, v) lets through (p the first
// of 16 positions, v its 16 bytes; the passing ones as bits), then the
// exact tables; 64 positions a step, with what they tell of the lines.
template <typename Pass>
inline __attribute__((always_inline)) size_t Blocks(
    const Setup& s, const char* text, size_t start, size_t end,
    uint32_t* candidates, SliceMarks* marks, Pass pass) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  uint32_t* next = candidates;
  uint64_t special = 0, lone = 0;
  uint32_t ends = marks->ends;
  for (size_t base = start; base < end; base += 64) {
    LineBits lines{0, 0, 0, 0};
    uint64_t mask = 0;
    for (int i = 0; i < 64; i += 16) {
      const char* p = text + base + size_t(i);
      __m128i v = Load(p);
      LineBits these = Lines(p, v);
      lines.crs |= these.crs << i;
      lines.lf_next |= these.lf_next << i;
      lines.lone |= these.lone << i;
      lines.special |= these.special << i;
      mask |= uint64_t(pass(p, v)) << i;
    }
    if (end - base < 64) {
      uint64_t inside = (uint64_t(1) << (end - base)) - 1;
      lines.crs &= inside;
      lines.lone &= inside;
      lines.special &= inside;
      mask &= inside;
    }
    marks->crs[base / 64] = lines.crs;
    marks->ends_before[base / 64] = ends;
    ends += CountBits(lines.crs, lines.crs & lines.lf_next);
    special |= lines.special;
    lone |= lines.lone;
    next = Exact(s, bytes, base, mask, next);
  }
  marks->ends = ends;
  if (special != 0) marks->special = true;
  if (lone != 0) marks->lone_lf_cr = true;
  return size_t(next - candidates);
}

// The positions start to end - 1 through every stage (none: every
// position), then the exact tables.
size_t Scan(const Setup& s, const char* text, size_t start, size_t end,
            uint32_t* candidates, SliceMarks* marks) {
  const __m128i bit = _mm_set1_epi8(0x20);
  // Each stage its own row of compares, so that each jump into one
  // always goes to the same place.
  auto pass = [&s, bit](const char* p, __m128i) {
    unsigned mask = 0xFFFF;
    if (s.count > 0)
      mask &= Passing(s, 0, _mm_or_si128(Load(p + s.offset[0]), bit));
    if (s.count > 1)
      mask &= Passing(s, 1, _mm_or_si128(Load(p + s.offset[1]), bit));
    if (s.count > 2)
      mask &= Passing(s, 2, _mm_or_si128(Load(p + s.offset[2]), bit));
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
  auto pass = [&s, bit](const char* p, __m128i v) {
    __m128i first = _mm_or_si128(v, bit);
    __m128i second = _mm_or_si128(Load(p + 1), bit);
    __m128i any = _mm_and_si128(_mm_cmpeq_epi8(first, s.pair[0][0]),
                                _mm_cmpeq_epi8(second, s.pair[0][1]));
    for (int i = 1; i < n; ++i)
      any = _mm_or_si128(any,
                         _mm_and_si128(_mm_cmpeq_epi8(first, s.pair[i][0]),
                                       _mm_cmpeq_epi8(second, s.pair[i][1])));
    return Mask(any);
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

// The pairs of the first two bytes that the exact tables let through, from
// the stages of those bytes; none where there are more than kMaxPairs or
// either byte has no stage.
void AddPairs(Setup* s, const KeyFilter& filter) {
  const KeyFilter::Stage* at[2] = {};
  for (const KeyFilter::Stage& stage : filter.stages)
    if (stage.count > 0 && stage.offset < 2) at[stage.offset] = &stage;
  if (at[0] == nullptr || at[1] == nullptr) return;
  uint8_t seen[kMaxPairs][2];
  int n = 0;
  for (int i = 0; i < at[0]->count; ++i) {
    for (int j = 0; j < at[1]->count; ++j) {
      uint8_t b0 = at[0]->bytes[i], b1 = at[1]->bytes[j];
      if ((filter.exact[0][b0] & filter.exact[1][b1]) == 0) continue;
      auto f0 = uint8_t(b0 | 0x20), f1 = uint8_t(b1 | 0x20);
      bool again = false;
      for (int k = 0; k < n; ++k)
        again = again || (seen[k][0] == f0 && seen[k][1] == f1);
      if (again) continue;
      if (n == kMaxPairs) return;
      seen[n][0] = f0;
      seen[n][1] = f1;
      ++n;
    }
  }
  for (int k = 0; k < n; ++k) {
    s->pair[k][0] = _mm_set1_epi8(char(seen[k][0]));
    s->pair[k][1] = _mm_set1_epi8(char(seen[k][1]));
  }
  s->pairs = n;
}

// Bytes that fold to one value with the 20h bit set are compared once.
void AddStage(Setup* s, const KeyFilter::Stage& stage) {
  int i = s->count++;
  s->offset[i] = stage.offset;
  uint8_t seen[kStageBytes];
  int n = 0;
  for (int b = 0; b < stage.count; ++b) {
    auto folded = uint8_t(stage.bytes[b] | 0x20);
    bool again = false;
    for (int k = 0; k < n; ++k) again = again || seen[k] == folded;
    if (!again) seen[n++] = folded;
  }
  s->bytes[i] = n;
  for (int b = 0; b < n; ++b) s->wanted[i][b] = _mm_set1_epi8(char(seen[b]));
}

}  // namespace

bool Sse2Runs() { return true; }

size_t Sse2Filter(const KeyFilter& filter, const char* text, size_t start,
                  size_t end, uint32_t* candidates, SliceMarks* marks) {
  Setup s;
  int compares = 0;
  for (const KeyFilter::Stage& stage : filter.stages) {
    if (stage.count == 0) continue;
    AddStage(&s, stage);
    compares += s.bytes[s.count - 1];
  }
  std::memcpy(s.exact, filter.exact, sizeof s.exact);
  for (int k = 0; k < kFingerprint; ++k)
    for (int b = 'a'; b <= 'z'; ++b) s.exact[k][b] |= filter.exact[k][b - 32];
  AddPairs(&s, filter);
  if (s.pairs > 0 && 2 * s.pairs < compares)
    return PairScans(std::make_integer_sequence<int, kMaxPairs>())[s.pairs - 1](
        s, text, start, end, candidates, marks);
  return Scan(s, text, start, end, candidates, marks);
}

}  // namespace quorvel
