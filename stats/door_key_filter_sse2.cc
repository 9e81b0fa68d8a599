// The filter body for x86-64 CPUs without AVX2, with SSE2 alone (every
// x86-64 CPU has it), 16 positions a step. SSE2 has no byte shuffle, so the
// positions are first compared against the few bytes that keys allow at one
// or two fingerprint bytes; those that pass are looked up in the exact
// tables.
#include <emmintrin.h>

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

// The stages as broadcast bytes.
struct Stages {
  int count = 0;
  int offset[3] = {};
  int bytes[3] = {};
  __m128i wanted[3][kStageBytes];
};

// The positions of the 16 at p whose stage byte is one of the first n
// wanted, the compares laid out for each n.
template <int n>
unsigned PassingN(const __m128i* wanted, const char* p) {
  __m128i v = Load(p);
  __m128i any = _mm_cmpeq_epi8(v, wanted[0]);
  for (int b = 1; b < n; ++b)
    any = _mm_or_si128(any, _mm_cmpeq_epi8(v, wanted[b]));
  return Mask(any);
}

using PassingBody = unsigned (*)(const __m128i*, const char*);

template <int... n>
constexpr PassingBody kPassing[] = {PassingN<n + 1>...};

template <int... n>
constexpr const PassingBody* PassingTable(std::integer_sequence<int, n...>) {
  return kPassing<n...>;
}

}  // namespace

bool Sse2Runs() { return true; }

size_t Sse2Filter(const KeyFilter& filter, const char* text, size_t start,
                  size_t end, uint32_t* candidates, uint32_t** crs) {
  Stages s;
  for (const KeyFilter::Stage& stage : filter.stages) {
    if (stage.count == 0) continue;
    s.offset[s.count] = stage.offset;
    s.bytes[s.count] = stage.count;
    for (int b = 0; b < stage.count; ++b)
      s.wanted[s.count][b] = _mm_set1_epi8(char(stage.bytes[b]));
    ++s.count;
  }
  const PassingBody* table =
      PassingTable(std::make_integer_sequence<int, kStageBytes>());
  PassingBody passing[3] = {};
  for (int i = 0; i < s.count; ++i) passing[i] = table[s.bytes[i] - 1];
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const __m128i cr = _mm_set1_epi8('\r');
  uint32_t* next_cr = *crs;
  uint32_t* next_candidate = candidates;
  for (size_t base = start; base < end; base += 16) {
    const char* p = text + base;
    unsigned line_ends = Mask(_mm_cmpeq_epi8(Load(p), cr));
    unsigned mask = 0xFFFF;
    for (int i = 0; i < s.count; ++i)
      mask &= passing[i](s.wanted[i], p + s.offset[i]);
    if (end - base < 16) {
      unsigned inside = (1u << (end - base)) - 1;
      line_ends &= inside;
      mask &= inside;
    }
    next_cr = AppendPositions(next_cr, uint32_t(base), line_ends);
    for (; mask != 0; mask &= mask - 1) {
      size_t at = base + unsigned(__builtin_ctz(mask));
      if (filter.exact[0][bytes[at]] & filter.exact[1][bytes[at + 1]] &
          filter.exact[2][bytes[at + 2]] & filter.exact[3][bytes[at + 3]])
        *next_candidate++ = uint32_t(at);
    }
  }
  *crs = next_cr;
  return size_t(next_candidate - candidates);
}

bool Sse2FoldUpper(char* text, size_t n) {
  const __m128i a = _mm_set1_epi8('a' - 1);
  const __m128i z = _mm_set1_epi8('z' + 1);
  const __m128i bit = _mm_set1_epi8(0x20);
  const __m128i nul = _mm_setzero_si128();
  const __m128i eof = _mm_set1_epi8(0x1A);
  __m128i special = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i v = Load(text + i);
    special = _mm_or_si128(
        special, _mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, eof)));
    __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, a), _mm_cmpgt_epi8(z, v));
    v = _mm_xor_si128(v, _mm_and_si128(lower, bit));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text + i), v);
  }
  bool found = Mask(special) != 0;
  for (; i < n; ++i) {
    found = found || text[i] == '\0' || text[i] == 0x1A;
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = char(text[i] - 32);
  }
  return found;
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
