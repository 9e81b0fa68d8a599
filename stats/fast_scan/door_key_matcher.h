// Finds every door key in log text at once, case-blind: a filter on each
// position's first four bytes names the buckets of keys that may start
// there, and only the keys that begin with the position's first bytes are
// compared. The filter has a portable body and, where the CPU has them,
// vector bodies; all give exactly the same matches.
#ifndef STATS_FAST_SCAN_DOOR_KEY_MATCHER_H_
#define STATS_FAST_SCAN_DOOR_KEY_MATCHER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stats/fast_scan/cr_bits.h"
#include "stats/fast_scan/door_key_filter.h"

namespace quorvel {

struct KeyMatch {
  uint32_t start;  // first byte of the key in the text
  uint32_t end;    // one past its last byte
  uint64_t doors;  // the doors with this key, as bits (door i is bit i)
};

class DoorKeyMatcher {
 public:
  // Keys as the door list gives them, at most 64; the empty ones match no
  // position.
  // The body asked for runs where this build holds it and the CPU runs
  // it; otherwise the best that runs.
  DoorKeyMatcher(const std::vector<std::string>& keys, ScanBody body);

  // Appends the occurrences of the non-empty keys that lie wholly in
  // text[0, n), by start; of a key without CR and LF only the first after
  // each CR (and the first of the text), which tells all that its later
  // ones would: the line they are in. Notes the lines of the whole text in
  // marks as a body notes those of a slice (room for (n + 63) / 64 words;
  // marks->ends from 0). The text (under 4 GiB) must be followed by
  // kTextSlack bytes that are none of CR, LF, NUL and 1Ah (spaces, say);
  // where the body needs it, 'a' to 'z' are
  // upper-cased in place. Keys match case-blind either way (as UpperAscii
  // folds: 'a' to 'z' alone). Gives false, having found nothing certain,
  // when the text holds a NUL or a 1Ah: it is to be rid of them and looked
  // through again.
  bool FindAll(char* text, size_t n, std::vector<KeyMatch>* out,
               SliceMarks* marks) const;

  // Doors whose key is empty, as bits (door i is bit i).
  uint64_t empty_keys() const { return empty_keys_; }
  size_t longest_key() const { return longest_; }
  // The buckets the filter sorts the keys into: 8, or 16 where 8 would let
  // many positions through that start no key.
  int buckets() const { return 8 * filter_.halves; }
  // The body that runs.
  ScanBody body() const;

  // The bodies this build holds, the portable one first.
  static std::vector<ScanBody> BuiltBodies();
  // True when this build holds the body and this CPU runs it.
  static bool Runs(ScanBody body);
  // "portable", "sse2", "ssse3", "avx2", "neon"; "best" for kBest.
  static const char* BodyName(ScanBody body);
  // The body of that name, or kBest for any other text (or none).
  static ScanBody BodyNamed(const char* name);

 private:
  // A key as it is compared: its first eight bytes and its next eight as
  // words under masks, then the rest. The head words fill its group's
  // heads, where the first eight bytes are compared.
  struct Key {
    uint64_t head = 0;
    uint64_t head_mask = 0;
    uint64_t tail = 0;
    uint64_t tail_mask = 0;
    std::string text;
    uint64_t doors = 0;  // doors with the same key share it
    size_t index = 0;    // into last_start_
    bool once_a_stretch = true;
  };

  static Key Compared(const std::string& key, uint64_t doors);
  // Appends the keys that start at the position.
  void VerifyAt(size_t position) const;
  // Appends those of the keys (as bits, of keys) whose first eight bytes
  // are the position's.
  void Confirm(size_t position, uint64_t matching, const Key* keys) const;
  bool FindWithVector(char* text, size_t n, SliceMarks* marks) const;
  bool FindPortable(char* text, size_t n, SliceMarks* marks) const;

  // The keys that begin with the same fingerprint bytes. Their first
  // eight bytes are also laid out key by key in heads, in runs of four (the
  // last run filled with keys that match nothing), for a compare of the
  // whole group without a branch per key.
  struct Heads {
    uint64_t head[4] = {};
    uint64_t head_mask[4] = {};
  };
  struct Group {
    uint32_t prefix = 0;
    std::vector<Key> keys;
    std::vector<Heads> heads;
  };
  static void AddHead(Group* group, const Key& key);
  // The keys of the group (as bits, key k bit k) whose first eight bytes
  // are here.
  static uint64_t HeadsMatching(const Group& group, uint64_t here);

  // Where a key may start: each key's first four bytes, or all of a
  // shorter one, without their 20h bits, are entries of starts_ by a hash.
  void AddStart(const std::string& key);
  // Keeps the candidates, of n, where a key may start, in order; gives
  // their count. Without a branch on any of them: the filter's candidates
  // are many, and most are dropped. N is the number of key lengths up to
  // four.
  size_t Sift(uint32_t* candidates, size_t n) const;
  template <int N>
  size_t SiftBy(uint32_t* candidates, size_t n) const;

  uint32_t Prefix(const char* text) const;
  const Group* GroupOf(uint32_t prefix) const;
  void AddToGroup(Key key);

  std::vector<std::string> keys_;  // upper-cased
  std::vector<Group> groups_;
  // Every key once, for a body that compares the heads of all at once:
  // key k of flat_ has entry k of heads_.
  std::vector<Key> flat_;
  KeyHeads heads_;
  size_t (*keep_heads_)(const KeyHeads&, const char*, uint32_t*, size_t,
                        uint64_t*) = nullptr;
  mutable std::vector<uint64_t> matching_;  // of the kept candidates
  std::vector<uint16_t> slots_;             // hash table: group index + 1, or 0
  std::vector<uint8_t> starts_;
  // The masks that keep a key's first bytes of a word without their 20h
  // bits, one for each length of keys up to four.
  uint32_t start_masks_[4] = {};
  int start_lengths_ = 0;
  int slot_bits_ = 0;
  KeyFilter filter_{};
  uint64_t empty_keys_ = 0;
  size_t longest_ = 0;
  int group_width_ = 1;       // bytes of a group's prefix
  uint32_t prefix_mask_ = 0;  // keeps them of a four-byte word
  bool any_key_ = false;
  const FilterBody* vector_ = nullptr;  // null for the portable body
  // Set for the length of one FindAll call.
  mutable const char* text_ = nullptr;
  mutable size_t size_ = 0;
  mutable std::vector<KeyMatch>* out_ = nullptr;
  mutable const uint64_t* crs_ = nullptr;     // the CRs as bits, as marked
  mutable std::vector<uint32_t> candidates_;  // of one slice
  // Such a key is recorded once per stretch between two CRs: for each key,
  // one past the start of its last occurrence (0 for none).
  mutable std::vector<size_t> last_start_;
};

}  // namespace quorvel

#endif  // STATS_FAST_SCAN_DOOR_KEY_MATCHER_H_
