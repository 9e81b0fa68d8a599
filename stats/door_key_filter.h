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

// For fingerprint byte k of a position, the buckets whose keys allow that
// byte: exactly (exact[k][byte]) and, for the wide body, split into the low
// five bits and the high three (a superset: low5[k][b & 31] & high3[k][b >>
// 5] covers exact[k][b]). Bytes k at or past the width allow every bucket.
struct KeyFilter {
  int width = 1;
  uint8_t exact[3][256];
  uint8_t low5[3][32];
  uint8_t high3[3][16];
};

// Called for each position whose fingerprint passes, with its buckets.
using CandidateFound = void (*)(void* context, size_t position,
                                unsigned buckets);

// True when the CPU runs the wide bodies.
bool WideFilterAvailable();

// Every position p < n of text whose fingerprint passes, in order; and the
// position of every CR of text[0, n), in order, in crs (room for n + 32
// entries: a few are written past the last), their count the result. text
// must be readable for kTextSlack bytes past n.
size_t WideFilter(const KeyFilter& filter, const char* text, size_t n,
                  CandidateFound found, void* context, uint32_t* crs);

// Upper-cases 'a' to 'z' in place; true when the text holds a NUL or a
// 1Ah byte.
bool WideFoldUpper(char* text, size_t n);

}  // namespace quorvel

#endif  // STATS_DOOR_KEY_FILTER_H_
