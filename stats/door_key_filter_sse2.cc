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

// A stage's compares come in fours: a stage with fewer bytes repeats its
// last.
constexpr int kStep = 4;
constexpr int kSteps = kStageBytes / kStep;

// What one call works with: the stages as broadcast bytes with the 20h bit
// set, and the exact tables case-blind.
struct Setup {
  int count = 0;
  int offset[3] = {};
  int steps[3] = {};
  __m128i wanted[3][kStageBytes];
  uint8_t exact[kFingerprint][256];
};

// The positions of the 16 at p whose stage byte (20h set) is one of the
// first n wanted.
template <int n>
inline __attribute__((always_inline)) unsigned Passing(const __m128i* wanted,
                                                       __m128i v) {
  __m128i any = _mm_cmpeq_epi8(v, wanted[0]);
  for (int b = 1; b < n; ++b)
    any = _mm_or_si128(any, _mm_cmpeq_epi8(v, wanted[b]));
  return Mask(any);
}

// The positions of the 16 at p that pass the third stage, if any, and the
// exact tables.
inline __attribute__((always_inline)) uint32_t* Candidates(
    const Setup& s, const unsigned char* bytes, size_t base, unsigned mask,
    uint32_t* next) {
  if (s.count > 2 && mask != 0) {
    __m128i v = _mm_or_si128(
        Load(reinterpret_cast<const char*>(bytes) + base + size_t(s.offset[2])),
        _mm_set1_epi8(0x20));
    __m128i any = _mm_setzero_si128();
    for (int b = 0; b < s.steps[2] * kStep; ++b)
      any = _mm_or_si128(any, _mm_cmpeq_epi8(v, s.wanted[2][b]));
    mask &= Mask(any);
  }
  for (; mask != 0; mask &= mask - 1) {
    size_t at = base + unsigned(__builtin_ctz(mask));
    *next = uint32_t(at);
    next += (s.exact[0][bytes[at]] & s.exact[1][bytes[at + 1]] &
             s.exact[2][bytes[at + 2]] & s.exact[3][bytes[at + 3]]) != 0;
  }
  return next;
}

// The positions start to end - 1 for the first two stages of s0 and s1
// steps (s1 may be 0: one stage).
template <int s0, int s1>
size_t Scan(const Setup& s, const char* text, size_t start, size_t end,
            uint32_t* candidates, uint32_t** crs) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i bit = _mm_set1_epi8(0x20);
  uint32_t* next_cr = *crs;
  uint32_t* next = candidates;
  const char* first = text + s.offset[0];
  const char* second = text + s.offset[1];
  for (size_t base = start; base < end; base += 16) {
    unsigned line_ends = Mask(_mm_cmpeq_epi8(Load(text + base), cr));
    unsigned mask =
        Passing<s0 * kStep>(s.wanted[0], _mm_or_si128(Load(first + base), bit));
    if constexpr (s1 > 0)
      mask &= Passing<s1 * kStep>(s.wanted[1],
                                  _mm_or_si128(Load(second + base), bit));
    if (end - base < 16) {
      unsigned inside = (1u << (end - base)) - 1;
      line_ends &= inside;
      mask &= inside;
    }
    next_cr = AppendPositions(next_cr, uint32_t(base), line_ends);
    next = Candidates(s, bytes, base, mask, next);
  }
  *crs = next_cr;
  return size_t(next - candidates);
}

// Every position through the exact tables (no stage).
size_t ScanAll(const Setup& s, const char* text, size_t start, size_t end,
               uint32_t* candidates, uint32_t** crs) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const __m128i cr = _mm_set1_epi8('\r');
  uint32_t* next_cr = *crs;
  uint32_t* next = candidates;
  for (size_t base = start; base < end; base += 16) {
    unsigned line_ends = Mask(_mm_cmpeq_epi8(Load(text + base), cr));
    unsigned mask = 0xFFFF;
    if (end - base < 16) {
      unsigned inside = (1u << (end - base)) - 1;
      line_ends &= inside;
      mask &= inside;
    }
    next_cr = AppendPositions(next_cr, uint32_t(base), line_ends);
    for (; mask != 0; mask &= mask - 1) {
      size_t at = base + unsigned(__builtin_ctz(mask));
      *next = uint32_t(at);
      next += (s.exact[0][bytes[at]] & s.exact[1][bytes[at + 1]] &
               s.exact[2][bytes[at + 2]] & s.exact[3][bytes[at + 3]]) != 0;
    }
  }
  *crs = next_cr;
  return size_t(next - candidates);
}

using ScanFn = size_t (*)(const Setup&, const char*, size_t, size_t, uint32_t*,
                          uint32_t**);

// By the steps of the first stage (less one) and of the second.
constexpr ScanFn kScans[kSteps][kSteps + 1] = {
    {Scan<1, 0>, Scan<1, 1>, Scan<1, 2>, Scan<1, 3>, Scan<1, 4>},
    {Scan<2, 0>, Scan<2, 1>, Scan<2, 2>, Scan<2, 3>, Scan<2, 4>},
    {Scan<3, 0>, Scan<3, 1>, Scan<3, 2>, Scan<3, 3>, Scan<3, 4>},
    {Scan<4, 0>, Scan<4, 1>, Scan<4, 2>, Scan<4, 3>, Scan<4, 4>}};

// Bytes that fold to one value with the 20h bit set are compared once.
void AddWanted(Setup* s, const KeyFilter::Stage& stage) {
  uint8_t seen[kStageBytes];
  int n = 0;
  for (int b = 0; b < stage.count; ++b) {
    auto folded = uint8_t(stage.bytes[b] | 0x20);
    bool again = false;
    for (int i = 0; i < n; ++i) again = again || seen[i] == folded;
    if (!again) seen[n++] = folded;
  }
  int i = s->count++;
  s->offset[i] = stage.offset;
  s->steps[i] = (n + kStep - 1) / kStep;
  for (int b = 0; b < s->steps[i] * kStep; ++b)
    s->wanted[i][b] = _mm_set1_epi8(char(seen[b < n ? b : n - 1]));
}

}  // namespace

bool Sse2Runs() { return true; }

size_t Sse2Filter(const KeyFilter& filter, const char* text, size_t start,
                  size_t end, uint32_t* candidates, uint32_t** crs) {
  Setup s;
  for (const KeyFilter::Stage& stage : filter.stages)
    if (stage.count > 0) AddWanted(&s, stage);
  std::memcpy(s.exact, filter.exact, sizeof s.exact);
  for (int k = 0; k < kFingerprint; ++k)
    for (int b = 'a'; b <= 'z'; ++b) s.exact[k][b] |= filter.exact[k][b - 32];
  if (s.count == 0) return ScanAll(s, text, start, end, candidates, crs);
  return kScans[s.steps[0] - 1][s.count > 1 ? s.steps[1] : 0](
      s, text, start, end, candidates, crs);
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
