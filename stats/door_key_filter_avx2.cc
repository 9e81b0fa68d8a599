// The filter body for x86-64 CPUs with AVX2, 32 positions a step. Its
// functions are built for AVX2 alone and entered only when the CPU reports
// it.
#include <immintrin.h>

#include "stats/door_key_filter.h"

namespace quorvel {
namespace {

// Finds, 32 bytes at a time, where a door key may begin and where the carriage returns lie, and
// separately folds text to upper case in place. For the scan, table lookups turn each byte into a
// set of key buckets, and the sets of neighbouring bytes are intersected; a position left with no
// bucket is dropped. The rest are written as 32-bit positions in rising order. The lookups also
// let some other byte strings through, so a candidate still needs an exact comparison.
__attribute__((target("avx2"))) __m256i Table(const uint8_t* sixteen) {
  return _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen)));
}

// Each 16-byte table stands in both 128-bit lanes, since the AVX2 byte shuffle looks up only
// within its own lane.
struct Tables {
  __m256i low_a[kFingerprint], low_b[kFingerprint], high[kFingerprint];
};

// The buckets that bytes v allow as fingerprint byte k.
__attribute__((target("avx2"))) __m256i Allowed(const Tables& t, int k,
                                                __m256i v) {
  const __m256i low4 = _mm256_set1_epi8(0x0F);
  __m256i index = _mm256_and_si256(v, low4);
  // A shuffle reaches 16 entries, so both halves of low5 are looked up and bit 4 of the byte,
  // shifted to bit 7 where the blend reads it, picks one. 53h has index 3 and bit 4 set: low_b[3],
  // entry 19 of low5.
  __m256i low = _mm256_blendv_epi8(_mm256_shuffle_epi8(t.low_a[k], index),
                                   _mm256_shuffle_epi8(t.low_b[k], index),
                                   _mm256_slli_epi16(v, 3));
  // The shift works on 16-bit units, so bits of the neighbouring byte slide in; the AND with 7
  // removes them. 53h gives 2.
  __m256i top = _mm256_and_si256(_mm256_srli_epi16(v, 5), _mm256_set1_epi8(7));
  return _mm256_and_si256(low, _mm256_shuffle_epi8(t.high[k], top));
}

__attribute__((target("avx2"))) __m256i Load(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Appends the positions base + bit of the bits; the first two are written
// whether they exist or not (a 32-byte step rarely holds more line ends or
// candidates).
uint32_t* AppendPositions(uint32_t* out, uint32_t base, unsigned bits) {
  int count = __builtin_popcount(bits);
  // The OR keeps __builtin_ctz defined once no bit is left. Bits 1010b at base 64 write 65 and 67.
  // The array needs room for two entries past the last real one.
  out[0] = base + unsigned(__builtin_ctz(bits | 0x80000000u));
  bits &= bits - 1;
  out[1] = base + unsigned(__builtin_ctz(bits | 0x80000000u));
  bits &= bits - 1;
  for (int i = 2; i < count; ++i, bits &= bits - 1)
    out[i] = base + unsigned(__builtin_ctz(bits));
  return out + count;
}

}  // namespace

bool Avx2Runs() { return __builtin_cpu_supports("avx2"); }

__attribute__((target("avx2"))) size_t Avx2Filter(const KeyFilter& filter,
                                                  const char* text,
                                                  size_t start, size_t end,
                                                  uint32_t* candidates,
                                                  uint32_t** crs) {
  Tables t;
  for (int k = 0; k < kFingerprint; ++k) {
    t.low_a[k] = Table(filter.low5[k]);
    t.low_b[k] = Table(filter.low5[k] + 16);
    t.high[k] = Table(filter.high3[k]);
  }
  const int width = filter.width;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i cr = _mm256_set1_epi8('\r');
  uint32_t* next_cr = *crs;
  uint32_t* next_candidate = candidates;
  for (size_t base = start; base < end; base += 32) {
    const char* p = text + base;
    // A full step is read even at the end, and up to 3 bytes further below, so text must be
    // readable past end.
    __m256i v = Load(p);
    auto line_ends = unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, cr)));
    __m256i hit = Allowed(t, 0, v);
    if (width > 1) hit = _mm256_and_si256(hit, Allowed(t, 1, Load(p + 1)));
    if (width > 2) hit = _mm256_and_si256(hit, Allowed(t, 2, Load(p + 2)));
    if (width > 3) hit = _mm256_and_si256(hit, Allowed(t, 3, Load(p + 3)));
    auto mask = ~unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hit, zero)));
    if (end - base < 32) {
      // The shift is by less than 32 here, so it is defined; 5 positions left give 1Fh.
      unsigned inside = (1u << (end - base)) - 1;
      line_ends &= inside;
      mask &= inside;
    }
    next_cr = AppendPositions(next_cr, uint32_t(base), line_ends);
    next_candidate = AppendPositions(next_candidate, uint32_t(base), mask);
  }
  *crs = next_cr;
  return size_t(next_candidate - candidates);
}

__attribute__((target("avx2"))) bool Avx2FoldUpper(char* text, size_t n) {
  // The compares are signed: bytes from 80h up count as negative and are never taken for letters.
  const __m256i a = _mm256_set1_epi8('a' - 1);
  const __m256i z = _mm256_set1_epi8('z' + 1);
  const __m256i bit = _mm256_set1_epi8(0x20);
  const __m256i nul = _mm256_setzero_si256();
  const __m256i eof = _mm256_set1_epi8(0x1A);
  __m256i special = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i v = Load(text + i);
    special = _mm256_or_si256(
        special,
        _mm256_or_si256(_mm256_cmpeq_epi8(v, nul), _mm256_cmpeq_epi8(v, eof)));
    __m256i lower =
        _mm256_and_si256(_mm256_cmpgt_epi8(v, a), _mm256_cmpgt_epi8(z, v));
    v = _mm256_xor_si256(v, _mm256_and_si256(lower, bit));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(text + i), v);
  }
  bool found = !_mm256_testz_si256(special, special);
  for (; i < n; ++i) {
    found = found || text[i] == '\0' || text[i] == 0x1A;
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = char(text[i] - 32);
  }
  return found;
}

}  // namespace quorvel
