// Bucketing of the door keys, the filter tables, the portable body and the
// exact comparison that every candidate goes through.
#include "stats/door_key_matcher.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace quorvel {
namespace {

// Finds each place where a door key stands in a text, and the positions of the carriage returns.
// The constructor sorts the upper-cased keys into buckets and builds the filter tables from them;
// FindAll runs the wide or the portable scan, and both hand their candidates to VerifyAt, which
// appends the real matches. Text, size and output reach VerifyAt through members set by FindAll,
// so calls on one matcher must not overlap. Lower-case text matches only after FoldUpper.
constexpr int kBuckets = 8;
constexpr size_t kHead = 8;

// Reads 8 bytes at any alignment. Key and text are loaded the same way, so byte order does not
// matter to the compare.
uint64_t Word(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}
constexpr int kMaxWidth = 3;

// Keys with the same first byte share a bucket, so that each bucket allows
// few first bytes.
std::vector<int> BucketsByFirstByte(const std::vector<std::string>& keys) {
  std::vector<int> bucket_of(keys.size(), -1);
  std::vector<char> firsts;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].empty()) continue;
    auto it = std::find(firsts.begin(), firsts.end(), keys[i][0]);
    if (it == firsts.end()) it = firsts.insert(firsts.end(), keys[i][0]);
    // A ninth distinct first byte has index 8 and shares bucket 0 with the first one. Empty keys
    // keep -1 and enter no bucket.
    bucket_of[i] = int(it - firsts.begin()) % kBuckets;
  }
  return bucket_of;
}

void FillTables(const std::vector<std::string>& keys,
                const std::vector<int>& bucket_of, KeyFilter* filter) {
  std::memset(filter->exact, 0, sizeof filter->exact);
  // Bytes past the width must not rule anything out, so their tables allow every bucket.
  for (int k = filter->width; k < kMaxWidth; ++k)
    std::memset(filter->exact[k], 0xFF, 256);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (bucket_of[i] < 0) continue;
    for (int k = 0; k < filter->width; ++k) {
      auto byte = static_cast<unsigned char>(keys[i][size_t(k)]);
      filter->exact[k][byte] |= uint8_t(1u << bucket_of[i]);
    }
  }
  std::memset(filter->low5, 0, sizeof filter->low5);
  std::memset(filter->high3, 0, sizeof filter->high3);
  for (int k = 0; k < kMaxWidth; ++k) {
    for (int b = 0; b < 256; ++b) {
      // Splitting a byte into 5 and 3 bits mixes keys of one bucket: second bytes A (41h) and 2
      // (32h) also let R (52h) through, by low5[18] and high3[2]. VerifyAt drops such positions.
      filter->low5[k][b & 31] |= filter->exact[k][b];
      filter->high3[k][b >> 5] |= filter->exact[k][b];
    }
  }
}

}  // namespace

DoorKeyMatcher::DoorKeyMatcher(const std::vector<std::string>& keys,
                               ScanPath path)
    : bucket_keys_(kBuckets) {
  size_t shortest = SIZE_MAX;
  for (size_t i = 0; i < keys.size(); ++i) {
    keys_.push_back(UpperAscii(keys[i]));
    longest_ = std::max(longest_, keys[i].size());
    if (keys[i].empty()) {
      // The set has 64 bits, and a shift by 64 or more would be undefined.
      if (i < 64) empty_keys_ |= uint64_t(1) << i;
      continue;
    }
    any_key_ = true;
    shortest = std::min(shortest, keys[i].size());
  }
  // No wider than the shortest non-empty key, as FillTables reads that many bytes of each; keys of
  // 2 and 6 bytes give width 2.
  filter_.width = int(std::min<size_t>(kMaxWidth, any_key_ ? shortest : 1));
  std::vector<int> bucket_of = BucketsByFirstByte(keys_);
  for (size_t i = 0; i < keys_.size(); ++i)
    if (bucket_of[i] >= 0)
      bucket_keys_[size_t(bucket_of[i])].push_back(Compared(keys_[i], int(i)));
  FillTables(keys_, bucket_of, &filter_);
  // Asked for or not, the wide body runs only on a CPU that has it.
  wide_ = path != ScanPath::kPortable && WideFilterAvailable();
}

bool DoorKeyMatcher::WideAvailable() { return WideFilterAvailable(); }

void DoorKeyMatcher::Verify(void* self, size_t position, unsigned buckets) {
  static_cast<const DoorKeyMatcher*>(self)->VerifyAt(position, buckets);
}

DoorKeyMatcher::Key DoorKeyMatcher::Compared(const std::string& key,
                                             int door) {
  Key k;
  // GAME1 gives a head of its 5 bytes and three zeros, and a mask of five FFh and three zeros, so
  // the text after a short key is ignored.
  char head[kHead] = {};
  char mask[kHead] = {};
  size_t n = std::min(key.size(), kHead);
  std::memcpy(head, key.data(), n);
  std::memset(mask, 0xFF, n);
  k.head = Word(head);
  k.head_mask = Word(mask);
  k.text = key;
  k.door = door;
  return k;
}

void DoorKeyMatcher::VerifyAt(size_t position, unsigned buckets) const {
  // The text may be read up to kTextSlack past its end; a key must not.
  // The wide body's filter lets more through than the exact tables.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_ + position);
  buckets &= filter_.exact[0][bytes[0]] & filter_.exact[1][bytes[1]] &
             filter_.exact[2][bytes[2]];
  uint64_t here = Word(text_ + position);
  size_t room = size_ - position;
  for (; buckets != 0; buckets &= buckets - 1) {
    for (const Key& key : bucket_keys_[size_t(__builtin_ctz(buckets))]) {
      // The word may take in bytes past the end of the text; the size check refuses a key that
      // reaches there. At position 7 of 10, a 5-byte key has room for only 3.
      if ((here & key.head_mask) != key.head || key.text.size() > room)
        continue;
      size_t n = key.text.size();
      if (n > kHead && std::memcmp(text_ + position + kHead,
                                   key.text.data() + kHead, n - kHead) != 0)
        continue;
      out_->push_back({position, position + n, key.door});
    }
  }
}

void DoorKeyMatcher::FindPortable(const char* text, size_t n) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  if (!any_key_) return;
  const KeyFilter& f = filter_;
  for (size_t p = 0; p < n; ++p) {
    unsigned buckets = f.exact[0][bytes[p]];
    if (buckets == 0) continue;
    // At the last positions this reads up to 2 bytes past n.
    buckets &= f.exact[1][bytes[p + 1]] & f.exact[2][bytes[p + 2]];
    if (buckets != 0) VerifyAt(p, buckets);
  }
}

size_t DoorKeyMatcher::FindAll(const char* text, size_t n,
                               std::vector<KeyMatch>* out,
                               uint32_t* crs) const {
  text_ = text;
  size_ = n;
  // Matches are appended; what out already holds stays.
  out_ = out;
  size_t count = 0;
  if (wide_) {
    count = WideFilter(filter_, text, n, &DoorKeyMatcher::Verify,
                       const_cast<DoorKeyMatcher*>(this), crs);
  } else {
    FindPortable(text, n);
    // After a CR in the last byte the length left is 0, and memchr ends the loop with null. crs
    // needs room for every CR.
    for (const char* p = text; (p = static_cast<const char*>(
                                    std::memchr(p, '\r', size_t(text + n - p))));
         ++p)
      crs[count++] = uint32_t(p - text);
  }
  out_ = nullptr;
  return count;
}

bool DoorKeyMatcher::FoldUpper(char* text, size_t n) const {
  if (wide_) return WideFoldUpper(text, n);
  for (size_t i = 0; i < n; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = char(text[i] - 32);
  // Folding changes only letters, so looking for NUL and 1Ah afterwards gives the same answer.
  return std::memchr(text, '\0', n) || std::memchr(text, 0x1A, n);
}

}  // namespace quorvel
