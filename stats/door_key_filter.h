// The filter tables of the door key matcher and the wide-vector bodies that
// read them. The wide bodies are built for their CPU alone, so this header
// holds no inline code or templates that a wide build could leak into the
// rest of the program.
#ifndef STATS_DOOR_KEY_FILTER_H_
#define STATS_DOOR_KEY_FILTER_H_

#include <cstddef>
#include <cstdint>

namespace quorvel {

// Bytes past the end of a text that a filter body may read (never use).
constexpr size_t kTextSlack = 64;

// Fingerprints are the first kFingerprint bytes of a position at most.
constexpr int kFingerprint = 4;

// For fingerprint byte k of a position, the buckets whose keys allow that
// byte: exactly (exact[k][byte]) and, for the wide body, split into the low
// five bits and the high three (a superset: low5[k][b & 31] & high3[k][b >>
// 5] covers exact[k][b]). A key shorter than k + 1 bytes allows every byte
// there, and so do bytes k at or past the width.
struct KeyFilter {
  int width = 1;
  uint8_t exact[kFingerprint][256];
  uint8_t low5[kFingerprint][32];
  uint8_t high3[kFingerprint][16];
};

// The wide body handles a text in slices of at most this many bytes.
constexpr size_t kSlice = 16 * 1024;

// True when the CPU runs the wide bodies.
bool WideFilterAvailable();

// Looks at the positions start to end - 1 of text (end - start at most
// kSlice). Puts each position whose fingerprint passes in candidates (room
// for end - start + 32), in order, and gives their count. Appends
// the position of each CR to *crs (which has room for end - start + 32
// entries: a few are written past the last) and moves *crs past them. text
// must be readable for kTextSlack bytes past end.
size_t WideFilter(const KeyFilter& filter, const char* text, size_t start,
                  size_t end, uint32_t* candidates, uint32_t** crs);

// Upper-cases 'a' to 'z' in place; true when the text holds a NUL or a
// 1Ah byte.
bool WideFoldUpper(char* text, size_t n);

}  // namespace quorvel

#endif  // STATS_DOOR_KEY_FILTER_H_
