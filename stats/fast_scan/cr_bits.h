// The CRs of a text as bits, as the filter bodies mark them: bit p % 64 of
// word p / 64 stands for position p. Kept out of the bodies' header so that
// no vector build takes in this inline code.
#ifndef STATS_FAST_SCAN_CR_BITS_H_
#define STATS_FAST_SCAN_CR_BITS_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace quorvel {

// The first CR in [from, to), or to.
inline size_t NextCr(const uint64_t* crs, size_t from, size_t to) {
  if (from >= to) return to;
  size_t w = from / 64, last = (to - 1) / 64;
  uint64_t bits = crs[w] & (~uint64_t(0) << (from % 64));
  while (bits == 0) {
    if (w == last) return to;
    bits = crs[++w];
  }
  return std::min(to, w * 64 + size_t(std::countr_zero(bits)));
}

// The same, for a CR that is likely near: the word of from and the next
// are taken without a branch on either. crs must be readable one word past
// the word of to - 1.
inline size_t NextCrNear(const uint64_t* crs, size_t from, size_t to) {
  if (from >= to) return to;
  size_t w = from / 64;
  uint64_t here = crs[w] & (~uint64_t(0) << (from % 64));
  size_t beyond = here == 0;
  uint64_t bits = here | (crs[w + 1] & (0 - uint64_t(beyond)));
  if (bits == 0) return NextCr(crs, from, to);
  return std::min(to, (w + beyond) * 64 + size_t(std::countr_zero(bits)));
}

// The last CR before position p; there is one.
inline size_t PrevCr(const uint64_t* crs, size_t p) {
  size_t w = (p - 1) / 64;
  uint64_t bits = crs[w] & (~uint64_t(0) >> (63 - (p - 1) % 64));
  while (bits == 0) bits = crs[--w];
  return w * 64 + 63 - size_t(std::countl_zero(bits));
}

}  // namespace quorvel

#endif  // STATS_FAST_SCAN_CR_BITS_H_
