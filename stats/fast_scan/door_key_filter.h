// The filter tables of the door key matcher and the vector bodies that read
// them. Each vector body is built for its CPU alone, so this header holds no
// inline code or templates that a vector build could leak into the rest of
// the program.
#ifndef STATS_FAST_SCAN_DOOR_KEY_FILTER_H_
#define STATS_FAST_SCAN_DOOR_KEY_FILTER_H_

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

// The buckets of keys, as the bits of a word. Short keys, whose fingerprint
// lets every byte through past their end, each want a bucket of their own:
// sixteen let a door list of many short keys pass few positions that no key
// starts at.
constexpr int kBuckets = 16;
using BucketBits = uint16_t;

// For fingerprint byte k of a position, the buckets whose keys allow that
// byte: exactly (exact[k][byte]) and, for the shuffle bodies, split into the
// low five bits and the high three (a superset: low5[k][b & 31] & high3[k][b
// >> 5] covers exact[k][b], with buckets b and b + 8 as one bit). A key
// shorter than k + 1 bytes allows every byte there, and so do bytes k at or
// past the width.
//
// A CPU without a byte shuffle tests stages instead: each stage names a
// fingerprint byte and the bytes that any key allows there, with their 20h
// bit set (a letter as its lower-case one), each once (at most kStageBytes;
// a stage with none tests nothing), the fewest first, and the ranges that
// cover them (below). Where the first two
// fingerprint bytes have stages, pairs holds the pairs of them (20h set)
// that the exact tables let through, unless there are more than kMaxPairs.
// Positions that pass are looked up in blind: exact, but letting a
// lower-case letter through where it lets its upper-case one.
constexpr int kMaxPairs = 24;

// The ranges of a stage cover its bytes, at most kStageRanges of them: two
// ranges with at most kRangeGap bytes between them are one (a range takes
// four instructions, and the few more positions that pass are soon dropped
// by the exact tables).
constexpr int kStageRanges = 8;
constexpr int kRangeGap = 3;

struct KeyFilter {
  struct Stage {
    int offset = 0;
    int count = 0;
    uint8_t bytes[kStageBytes] = {};
    // Range j: the bytes range_from[j] to range_last[j].
    int ranges = 0;
    uint8_t range_from[kStageBytes] = {};
    uint8_t range_last[kStageBytes] = {};
  };
  int width = 1;
  BucketBits exact[kFingerprint][256];
  uint8_t low5[kFingerprint][32];
  uint8_t high3[kFingerprint][16];
  // By the low four bits and by the high four, case-blind: a key's
  // upper-case letter allows its lower-case one too (for the bodies that
  // leave the text as it is). Half h holds buckets 8h to 8h + 7, as bits 0
  // to 7.
  uint8_t low4[2][kFingerprint][16];
  uint8_t high4[2][kFingerprint][16];
  int halves = 1;  // 2 where any key is in buckets 8 to 15
  // By the low seven bits, case-blind, for the bodies that look a byte up
  // whole: entry i of half h holds the buckets 8h to 8h + 7 (as bits 0 to
  // 7) of bytes i and i + 80h, each a lower-case letter as its upper-case
  // one too.
  uint8_t seven[2][kFingerprint][128];
  Stage stages[3];
  int pair_count = 0;
  uint8_t pairs[kMaxPairs][2] = {};
  BucketBits blind[kFingerprint][256];
};

// The first eight bytes of each key (upper-cased), each under a mask that
// keeps as many bytes as the key has, for a body that compares a position
// with all of them at once. The entries past count match nothing (a head
// bit that its mask clears).
constexpr int kMaxKeys = 64;
struct KeyHeads {
  int count = 0;
  alignas(64) uint64_t head[kMaxKeys];
  alignas(64) uint64_t mask[kMaxKeys];
  KeyHeads() {
    for (int i = 0; i < kMaxKeys; ++i) head[i] = 1, mask[i] = 0;
  }
};

// A body handles a text in slices of at most this many bytes.
constexpr size_t kSlice = 16 * 1024;

// Which filter body to run: the best the CPU runs, or one named.
enum class ScanBody { kBest, kPortable, kSse2, kSsse3, kAvx2, kAvx512, kNeon };

// What a body notes of a slice besides its candidates, for the lines. The
// CRs are bits: bit p % 64 of word p / 64 stands for position p. For each
// word, ends_before counts the bytes before it that end lines: the CRs, and
// each LF right after a CR (with the CR, in its word).
struct SliceMarks {
  uint64_t* crs;
  uint32_t* ends_before;
  uint32_t ends = 0;     // the count so far
  bool special = false;  // a NUL or a 1Ah is among the positions
  // An LF that is not right after a CR is right before one.
  bool lone_lf_cr = false;
};

// A vector body. filter looks at the positions start to end - 1 of text
// (start a multiple of 64, end - start at most kSlice). It puts each
// position whose fingerprint passes in candidates (room for end - start +
// 64), in order, and gives their count. For each word that holds positions
// start to end - 1 it writes marks->crs (whole, the bits at or past end
// clear) and marks->ends_before (from marks->ends, which it moves on; the
// LF after a CR at end - 1 is counted when the byte at end is one). It sets
// marks->special when a NUL or a 1Ah is among those positions, and
// marks->lone_lf_cr when a position p among them is not a CR and is
// followed by an LF and a CR (p + 2 may lie past end); it never clears
// them. text must be readable for kTextSlack bytes past end; past the end
// of the whole text, those bytes are none of CR, LF, NUL and 1Ah. fold is null
// for a body whose filter is case-blind; the others need the text
// upper-cased ('a' to 'z') first, and fold does that in place.
struct FilterBody {
  ScanBody id;
  const char* name;
  bool (*runs)();  // true when the CPU has what the body needs
  size_t (*filter)(const KeyFilter& filter, const char* text, size_t start,
                   size_t end, uint32_t* candidates, SliceMarks* marks);
  void (*fold)(char* text, size_t n);
  // True for a body that looks each fingerprint byte up whole, by its low
  // seven bits (seven), up to the width; the others test three through
  // their split tables.
  bool whole = false;
  // Keeps the candidates, of n, whose first eight bytes of text
  // (upper-cased) are the head of a key, in order, and gives their count;
  // matching[j] takes the keys (as bits, key k bit k) of kept candidate j.
  // Null for a body that leaves that to the matcher.
  size_t (*keep_heads)(const KeyHeads& heads, const char* text,
                       uint32_t* candidates, size_t n,
                       uint64_t* matching) = nullptr;
};

// The vector bodies this build holds, best first (none on a CPU family
// without one).
std::span<const FilterBody> VectorBodies();

// The bodies, each defined in its own source built only where it applies.
bool Avx2Runs();
size_t Avx2Filter(const KeyFilter& filter, const char* text, size_t start,
                  size_t end, uint32_t* candidates, SliceMarks* marks);
size_t Avx2KeepHeads(const KeyHeads& heads, const char* text,
                     uint32_t* candidates, size_t n, uint64_t* matching);

bool Avx512Runs();
size_t Avx512Filter(const KeyFilter& filter, const char* text, size_t start,
                    size_t end, uint32_t* candidates, SliceMarks* marks);
size_t Avx512KeepHeads(const KeyHeads& heads, const char* text,
                       uint32_t* candidates, size_t n, uint64_t* matching);

bool Sse2Runs();
size_t Sse2Filter(const KeyFilter& filter, const char* text, size_t start,
                  size_t end, uint32_t* candidates, SliceMarks* marks);

bool Ssse3Runs();
size_t Ssse3Filter(const KeyFilter& filter, const char* text, size_t start,
                   size_t end, uint32_t* candidates, SliceMarks* marks);

bool NeonRuns();
size_t NeonFilter(const KeyFilter& filter, const char* text, size_t start,
                  size_t end, uint32_t* candidates, SliceMarks* marks);
void NeonFoldUpper(char* text, size_t n);

}  // namespace quorvel

#endif  // STATS_FAST_SCAN_DOOR_KEY_FILTER_H_
