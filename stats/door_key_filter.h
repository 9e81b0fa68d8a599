// The filter tables of the door key matcher and the vector bodies that read
// them. Each vector body is built for its CPU alone, so this header holds no
// inline code or templates that a vector build could leak into the rest of
// the program.
#ifndef STATS_DOOR_KEY_FILTER_H_
#define STATS_DOOR_KEY_FILTER_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvel {

// Bytes past the end of a text that a filter body may read (never use).
constexpr size_t kTextSlack = 128;

// Fingerprints are the first kFingerprint bytes of a position at most.
constexpr int kFingerprint = 4;

// Bytes a compare stage tests for at most.
constexpr int kStageBytes = 16;

// For fingerprint byte k of a position, the buckets whose keys allow that
// byte: exactly (exact[k][byte]) and, for the shuffle bodies, split into the
// low five bits and the high three (a superset: low5[k][b & 31] & high3[k][b
// >> 5] covers exact[k][b]). A key shorter than k + 1 bytes allows every
// byte there, and so do bytes k at or past the width.
//
// A CPU without a byte shuffle compares instead: each stage names a
// fingerprint byte and the bytes that any key allows there (at most
// kStageBytes; a stage with none tests nothing), the fewest first. Only
// positions that pass every stage are looked up in exact.
struct KeyFilter {
  struct Stage {
    int offset = 0;
    int count = 0;
    uint8_t bytes[kStageBytes] = {};
  };
  int width = 1;
  uint8_t exact[kFingerprint][256];
  uint8_t low5[kFingerprint][32];
  uint8_t high3[kFingerprint][16];
  // By the low four bits and by the high four, case-blind: a key's
  // upper-case letter allows its lower-case one too (for the bodies that
  // leave the text as it is).
  uint8_t low4[kFingerprint][16];
  uint8_t high4[kFingerprint][16];
  Stage stages[3];
};

// A body handles a text in slices of at most this many bytes.
constexpr size_t kSlice = 16 * 1024;

// Which filter body to run: the best the CPU runs, or one named.
enum class ScanBody { kBest, kPortable, kSse2, kSsse3, kAvx2, kNeon };

// A vector body. filter looks at the positions start to end - 1 of text
// (end - start at most kSlice). It puts each position whose fingerprint
// passes in candidates (room for end - start + 32), in order, and gives
// their count. It appends the position of each CR to *crs (which has room
// for end - start + 32 entries: a few are written past the last) and moves
// *crs past them. text must be readable for kTextSlack bytes past end.
// prepare readies a text for filter and tells whether it holds a NUL or a
// 1Ah byte: a body whose filter is case-blind leaves the text as it is, the
// others upper-case 'a' to 'z' in place.
struct FilterBody {
  ScanBody id;
  const char* name;
  bool (*runs)();  // true when the CPU has what the body needs
  size_t (*filter)(const KeyFilter& filter, const char* text, size_t start,
                   size_t end, uint32_t* candidates, uint32_t** crs);
  bool (*prepare)(char* text, size_t n);
};

// The vector bodies this build holds, best first (none on a CPU family
// without one).
std::span<const FilterBody> VectorBodies();

// The bodies, each defined in its own source built only where it applies.
bool Avx2Runs();
size_t Avx2Filter(const KeyFilter& filter, const char* text, size_t start,
                  size_t end, uint32_t* candidates, uint32_t** crs);
bool Avx2FindSpecial(char* text, size_t n);

bool Sse2Runs();
size_t Sse2Filter(const KeyFilter& filter, const char* text, size_t start,
                  size_t end, uint32_t* candidates, uint32_t** crs);
bool Sse2FindSpecial(char* text, size_t n);

bool Ssse3Runs();
size_t Ssse3Filter(const KeyFilter& filter, const char* text, size_t start,
                   size_t end, uint32_t* candidates, uint32_t** crs);

bool NeonRuns();
size_t NeonFilter(const KeyFilter& filter, const char* text, size_t start,
                  size_t end, uint32_t* candidates, uint32_t** crs);
bool NeonFoldUpper(char* text, size_t n);

}  // namespace quorvel

#endif  // STATS_DOOR_KEY_FILTER_H_
