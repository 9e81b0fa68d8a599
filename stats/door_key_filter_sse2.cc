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

// Appends the positions base + bit of the bits; one is written whether it
// exists or not, without a branch (a 16-byte step rarely holds more). No
// popcount: SSE2 CPUs may lack it.
uint32_t* AppendPositions(uint32_t* out, uint32_t base, unsigned bits) {
  *out = base + unsigned(__builtin_ctz(bits | 0x10000u));
  out += bits != 0;
  for (bits &= bits - 1; bits != 0; bits &= bits - 1)
    *out++ = base + unsigned(__builtin_ctz(bits));
  return out;
}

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
    const Setup& s, const unsigned char* bytes, size_t base, unsigned mask,
    uint32_t* next) {
  for (; mask != 0; mask &= mask - 1) {
    size_t at = base + unsigned(__builtin_ctz(mask));
    *next = uint32_t(at);
    next += (s.exact[0][bytes[at]] & s.exact[1][bytes[at + 1]] &
             s.exact[2][bytes[at + 2]] & s.exact[3][bytes[at + 3]]) != 0;
  }
  return next;
}

// The positions start to end - 1 through every stage (none: every
// position), then the exact tables.
size_t Scan(const Setup& s, const char* text, size_t start, size_t end,
            uint32_t* candidates, uint32_t** crs) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i bit = _mm_set1_epi8(0x20);
  uint32_t* next_cr = *crs;
  uint32_t* next = candidates;
  for (size_t base = start; base < end; base += 16) {
    unsigned line_ends = Mask(_mm_cmpeq_epi8(Load(text + base), cr));
    unsigned mask = 0xFFFF;
    // Each stage its own row of compares, so that each jump into one
    // always goes to the same place.
    if (s.count > 0)
      mask &= Passing(s, 0, _mm_or_si128(Load(text + base + s.offset[0]), bit));
    if (s.count > 1)
      mask &= Passing(s, 1, _mm_or_si128(Load(text + base + s.offset[1]), bit));
    if (s.count > 2)
      mask &= Passing(s, 2, _mm_or_si128(Load(text + base + s.offset[2]), bit));
    if (end - base < 16) {
      unsigned inside = (1u << (end - base)) - 1;
      line_ends &= inside;
      mask &= inside;
    }
    next_cr = AppendPositions(next_cr, uint32_t(base), line_ends);
    next = Exact(s, bytes, base, mask, next);
  }
  *crs = next_cr;
  return size_t(next - candidates);
}

// The positions start to end - 1 whose first two bytes (20h set) are one
// of the n pairs.
template <int n>
size_t ScanPairs(const Setup& s, const char* text, size_t start, size_t end,
                 uint32_t* candidates, uint32_t** crs) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i bit = _mm_set1_epi8(0x20);
  uint32_t* next_cr = *crs;
  uint32_t* next = candidates;
  for (size_t base = start; base < end; base += 16) {
    __m128i v = Load(text + base);
    unsigned line_ends = Mask(_mm_cmpeq_epi8(v, cr));
    __m128i first = _mm_or_si128(v, bit);
    __m128i second = _mm_or_si128(Load(text + base + 1), bit);
    __m128i any = _mm_and_si128(_mm_cmpeq_epi8(first, s.pair[0][0]),
                                _mm_cmpeq_epi8(second, s.pair[0][1]));
    for (int i = 1; i < n; ++i)
      any = _mm_or_si128(any,
                         _mm_and_si128(_mm_cmpeq_epi8(first, s.pair[i][0]),
                                       _mm_cmpeq_epi8(second, s.pair[i][1])));
    unsigned mask = Mask(any);
    if (end - base < 16) {
      unsigned inside = (1u << (end - base)) - 1;
      line_ends &= inside;
      mask &= inside;
    }
    next_cr = AppendPositions(next_cr, uint32_t(base), line_ends);
    next = Exact(s, bytes, base, mask, next);
  }
  *crs = next_cr;
  return size_t(next - candidates);
}

using ScanFn = size_t (*)(const Setup&, const char*, size_t, size_t, uint32_t*,
                          uint32_t**);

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
                  size_t end, uint32_t* candidates, uint32_t** crs) {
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
        s, text, start, end, candidates, crs);
  return Scan(s, text, start, end, candidates, crs);
}

bool Sse2FindSpecial(char* text, size_t n) {
  const __m128i eof = _mm_set1_epi8(0x1A);
  __m128i special = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i v = Load(text + i);
    special = _mm_or_si128(special,
                           _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                        _mm_cmpeq_epi8(v, eof)));
  }
  bool found = Mask(special) != 0;
  for (; i < n; ++i) found = found || text[i] == '\0' || text[i] == 0x1A;
  return found;
}

}  // namespace quorvel
