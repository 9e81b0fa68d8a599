// Bucketing of the door keys, the filter tables, the portable body and the
// exact comparison that every candidate goes through.
#include "stats/fast_scan/door_key_matcher.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/text.h"
#include "stats/fast_scan/cr_bits.h"

namespace quorvel {
namespace {

constexpr size_t kHead = 8;

size_t Slot(uint32_t prefix, int bits) {
  return size_t((prefix * 0x9E3779B1u) >> (32 - bits));
}

// Entries of the starts' table (8 KiB): so many that few are set.
constexpr int kStartBits = 13;
// Keeps of each byte all but its 20h bit: a letter as its upper-case one
// (and some other bytes as others, which only lets a few more through).
constexpr uint32_t kBlind = 0xDFDFDFDFu;

uint64_t Word(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}
constexpr int kMaxWidth = kFingerprint;

// The eight bytes with 'a' to 'z' upper-cased, at once.
uint64_t UpperWord(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHigh = kOnes << 7;
  // Seven bits of each byte plus a bias carry into its eighth bit when it
  // is at least 'a', or past 'z'; bytes with the eighth bit set stay.
  uint64_t seven = word & ~kHigh;
  uint64_t from_a = seven + kOnes * (0x80 - 'a');
  uint64_t past_z = seven + kOnes * (0x80 - 'z' - 1);
  uint64_t lower = from_a & ~past_z & ~word & kHigh;
  return word ^ (lower >> 2);
}

// True when text[0, n) upper-cased is upper[0, n).
bool SameUpper(const char* text, const char* upper, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (c != upper[i]) return false;
  }
  return true;
}

constexpr int kGroupWidth = 3;

// How often a byte is met in log text, roughly (in parts of ten thousand
// letters of English): its words in lower case, some capitals, spaces,
// digits, punctuation, and little else.
double Frequency(unsigned char c) {
  static const double kLetters[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70,
                                      2,  8,  40, 24, 67,  75, 19, 1,  60,
                                      63, 91, 28, 10, 24,  2,  20, 1};
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'] / 8;
  if (c == ' ') return 200;
  if (c >= '0' && c <= '9') return 15;
  if (c > ' ' && c < 0x7F) return 3;
  return 0.1;
}

// Frequency of each byte, and the sums of the bytes of each high four bits
// and of each low seven.
struct Frequencies {
  double of[256];
  double row[16] = {};
  double seven[128] = {};
  Frequencies() {
    for (int c = 0; c < 256; ++c) {
      of[c] = Frequency(static_cast<unsigned char>(c));
      row[c >> 4] += of[c];
      seven[c & 127] += of[c];
    }
  }
};

// The fingerprints that a bucket lets through, as the shuffle bodies test
// them: byte k passes where its low four bits are in low[k] and its high
// four in high[k] (case-blind: a letter's lower-case high bits too). Or,
// whole, as the bodies that look a byte up by its low seven bits: byte k
// passes where those bits are in seven[k]. They are weighed by how often
// log text holds their bytes.
struct Bucket {
  bool whole = false;
  uint16_t low[kMaxWidth] = {};
  uint16_t high[kMaxWidth] = {};
  uint64_t seven[kMaxWidth][2] = {};

  // How many fingerprints the bucket lets through with the key added.
  double Through(const std::string& key, int width) const {
    Bucket with = *this;
    with.Allow(key, width);
    return with.Weight(width);
  }

  double Weight(int width) const {
    static const Frequencies frequencies;
    double product = 1;
    for (int k = 0; k < width; ++k) {
      double weight = 0;
      if (whole) {
        for (int half = 0; half < 2; ++half)
          for (uint64_t bits = seven[k][half]; bits != 0; bits &= bits - 1)
            weight += frequencies.seven[64 * half + std::countr_zero(bits)];
        product *= weight;
        continue;
      }
      for (unsigned highs = high[k]; highs != 0; highs &= highs - 1) {
        int h = std::countr_zero(highs);
        if (low[k] == 0xFFFF) {
          weight += frequencies.row[h];
          continue;
        }
        for (unsigned lows = low[k]; lows != 0; lows &= lows - 1)
          weight += frequencies.of[16 * h + std::countr_zero(lows)];
      }
      product *= weight;
    }
    return product;
  }

  void Allow(const std::string& key, int width) {
    for (int k = 0; k < width; ++k) {
      if (size_t(k) >= key.size()) {
        low[k] = high[k] = 0xFFFF;
        seven[k][0] = seven[k][1] = ~uint64_t(0);
        continue;
      }
      auto c = static_cast<unsigned char>(key[size_t(k)]);
      for (int b : {c & 127, c >= 'A' && c <= 'Z' ? c + 32 : c & 127})
        seven[k][b / 64] |= uint64_t(1) << (b % 64);
      low[k] |= uint16_t(1u << (c & 15));
      high[k] |= uint16_t(1u << (c >> 4));
      if (c >= 'A' && c <= 'Z') high[k] |= uint16_t(1u << ((c + 32) >> 4));
    }
  }
};

// Moves keys (with those of the same fingerprint) to other buckets while
// that lets less through in all.
void Improve(const std::vector<std::string>& keys, int width, int count,
             bool whole, std::vector<int>* bucket_of) {
  auto fingerprint = [&](size_t i) { return keys[i].substr(0, size_t(width)); };
  // Bucket b without the keys of fingerprint f.
  auto without = [&](int b, const std::string& f) {
    Bucket bucket{whole};
    for (size_t j = 0; j < keys.size(); ++j)
      if ((*bucket_of)[j] == b && fingerprint(j) != f)
        bucket.Allow(keys[j], width);
    return bucket;
  };
  std::vector<Bucket> buckets(static_cast<size_t>(count), Bucket{whole});
  std::vector<double> weight(static_cast<size_t>(count));
  for (int b = 0; b < count; ++b) {
    buckets[size_t(b)] = without(b, "\n\n\n\n\n");
    weight[size_t(b)] = buckets[size_t(b)].Weight(width);
  }
  for (int round = 0; round < 3; ++round) {
    bool moved = false;
    for (size_t i = 0; i < keys.size(); ++i) {
      int from = (*bucket_of)[i];
      if (from < 0) continue;
      std::string f = fingerprint(i);
      Bucket left = without(from, f);
      double saved = weight[size_t(from)] - left.Weight(width);
      int best = from;
      double best_gain = 0;
      Bucket best_bucket{whole};
      for (int b = 0; b < count; ++b) {
        if (b == from) continue;
        Bucket with = buckets[size_t(b)];
        with.Allow(keys[i], width);
        double gain = saved - (with.Weight(width) - weight[size_t(b)]);
        if (gain > best_gain * 1.000001 + 1e-9)
          best = b, best_gain = gain, best_bucket = with;
      }
      if (best == from) continue;
      for (size_t j = 0; j < keys.size(); ++j)
        if ((*bucket_of)[j] == from && fingerprint(j) == f)
          (*bucket_of)[j] = best;
      buckets[size_t(from)] = left;
      weight[size_t(from)] = left.Weight(width);
      buckets[size_t(best)] = best_bucket;
      weight[size_t(best)] = best_bucket.Weight(width);
      moved = true;
    }
    if (!moved) break;
  }
}

// Keys with the same fingerprint share a bucket; each new one goes to the
// bucket whose fingerprints it lets through grow the least, so that few
// fingerprints pass that no key has. The shortest keys are placed first: a
// short key lets every byte through past its end, and gets a bucket of its
// own while there is one.
std::vector<int> Buckets(const std::vector<std::string>& keys, int width,
                         int count, bool whole) {
  std::vector<int> bucket_of(keys.size(), -1);
  std::vector<Bucket> buckets(static_cast<size_t>(count), Bucket{whole});
  std::vector<double> through(static_cast<size_t>(count), 0);
  std::vector<size_t> order;
  for (size_t i = 0; i < keys.size(); ++i)
    if (!keys[i].empty()) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return keys[a].size() < keys[b].size();
  });
  auto fingerprint = [&](size_t i) { return keys[i].substr(0, size_t(width)); };
  for (size_t n = 0; n < order.size(); ++n) {
    size_t i = order[n];
    for (size_t m = 0; m < n && bucket_of[i] < 0; ++m)
      if (fingerprint(order[m]) == fingerprint(i))
        bucket_of[i] = bucket_of[order[m]];
    if (bucket_of[i] >= 0) continue;
    int best = 0;
    double least = 0;
    for (int b = 0; b < count; ++b) {
      double growth =
          buckets[size_t(b)].Through(keys[i], width) - through[size_t(b)];
      if (b == 0 || growth < least) best = b, least = growth;
    }
    Bucket& bucket = buckets[size_t(best)];
    through[size_t(best)] = bucket.Through(keys[i], width);
    bucket.Allow(keys[i], width);
    bucket_of[i] = best;
  }
  Improve(keys, width, count, whole, &bucket_of);
  return bucket_of;
}

// The share of the positions of log text that the buckets let through, as
// Frequency has it.
double PassingShare(const std::vector<std::string>& keys, int width, int count,
                    bool whole, const std::vector<int>& bucket_of) {
  std::vector<Bucket> buckets(static_cast<size_t>(count), Bucket{whole});
  for (size_t i = 0; i < keys.size(); ++i)
    if (bucket_of[i] >= 0) buckets[size_t(bucket_of[i])].Allow(keys[i], width);
  double all = 0;
  for (int c = 0; c < 256; ++c) all += Frequency(static_cast<unsigned char>(c));
  double share = 0;
  for (const Bucket& bucket : buckets)
    share += bucket.Weight(width) / std::pow(all, width);
  return share;
}

// Where stages test the first two fingerprint bytes, the pairs of them
// (20h set) that the exact tables let through; none where there are more
// than kMaxPairs.
void AddPairs(KeyFilter* filter) {
  const KeyFilter::Stage* at[2] = {};
  for (const KeyFilter::Stage& stage : filter->stages)
    if (stage.count > 0 && stage.offset < 2) at[stage.offset] = &stage;
  if (at[0] == nullptr || at[1] == nullptr) return;
  int n = 0;
  for (int i = 0; i < at[0]->count; ++i) {
    for (int j = 0; j < at[1]->count; ++j) {
      uint8_t b0 = at[0]->bytes[i], b1 = at[1]->bytes[j];
      if ((filter->exact[0][b0] & filter->exact[1][b1]) == 0) continue;
      auto f0 = uint8_t(b0 | 0x20), f1 = uint8_t(b1 | 0x20);
      bool again = false;
      for (int k = 0; k < n; ++k)
        again =
            again || (filter->pairs[k][0] == f0 && filter->pairs[k][1] == f1);
      if (again) continue;
      if (n == kMaxPairs) return;
      filter->pairs[n][0] = f0;
      filter->pairs[n][1] = f1;
      ++n;
    }
  }
  filter->pair_count = n;
}

// A stage's bytes with the 20h bit set, each once.
void FoldStage(KeyFilter::Stage* stage) {
  int n = 0;
  for (int b = 0; b < stage->count; ++b) {
    auto folded = uint8_t(stage->bytes[b] | 0x20);
    bool again = false;
    for (int k = 0; k < n; ++k) again = again || stage->bytes[k] == folded;
    if (!again) stage->bytes[n++] = folded;
  }
  stage->count = n;
}

// Covers the stage's bytes with the fewest ranges that leave gaps of more
// than kRangeGap bytes, and kStageRanges at most (the narrowest gaps closed
// first).
void CoverWithRanges(KeyFilter::Stage* stage) {
  int n = stage->count;
  uint8_t* from = stage->range_from;
  uint8_t* last = stage->range_last;
  std::copy(stage->bytes, stage->bytes + n, from);
  std::sort(from, from + n);
  std::copy(from, from + n, last);
  while (n > 1) {
    int narrowest = 0;
    for (int j = 1; j + 1 < n; ++j)
      if (from[j + 1] - last[j] < from[narrowest + 1] - last[narrowest])
        narrowest = j;
    int gap = from[narrowest + 1] - last[narrowest] - 1;
    if (gap > kRangeGap && n <= kStageRanges) break;
    last[narrowest] = last[narrowest + 1];
    std::copy(from + narrowest + 2, from + n, from + narrowest + 1);
    std::copy(last + narrowest + 2, last + n, last + narrowest + 1);
    --n;
  }
  stage->ranges = n;
}

void FillTables(const std::vector<std::string>& keys,
                const std::vector<int>& bucket_of, KeyFilter* filter) {
  std::memset(filter->exact, 0, sizeof filter->exact);
  for (int k = filter->width; k < kMaxWidth; ++k)
    std::fill_n(filter->exact[k], 256, BucketBits(~0u));
  for (size_t i = 0; i < keys.size(); ++i) {
    if (bucket_of[i] < 0) continue;
    auto bit = BucketBits(1u << bucket_of[i]);
    for (int k = 0; k < filter->width; ++k) {
      if (size_t(k) >= keys[i].size()) {
        for (BucketBits& allowed : filter->exact[k]) allowed |= bit;
      } else {
        filter->exact[k][static_cast<unsigned char>(keys[i][size_t(k)])] |= bit;
      }
    }
  }
  // The compare stages: the fingerprint bytes with the fewest allowed bytes,
  // where they are few enough.
  int counts[kMaxWidth] = {};
  for (int k = 0; k < kMaxWidth; ++k)
    for (int b = 0; b < 256; ++b) counts[k] += filter->exact[k][b] != 0;
  for (KeyFilter::Stage& stage : filter->stages) {
    int best = -1;
    for (int k = 0; k < filter->width; ++k) {
      bool taken = false;
      for (const KeyFilter::Stage& s : filter->stages)
        taken = taken || (s.count > 0 && s.offset == k);
      if (!taken && counts[k] > 0 && counts[k] <= kStageBytes &&
          (best < 0 || counts[k] < counts[best]))
        best = k;
    }
    if (best < 0) break;
    stage.offset = best;
    for (int b = 0; b < 256; ++b)
      if (filter->exact[best][b] != 0) stage.bytes[stage.count++] = uint8_t(b);
  }
  AddPairs(filter);
  for (KeyFilter::Stage& stage : filter->stages) {
    FoldStage(&stage);
    CoverWithRanges(&stage);
  }
  for (int k = 0; k < kMaxWidth; ++k)
    for (int b = 0; b < 256; ++b)
      filter->blind[k][b] =
          filter->exact[k][b] |
          (b >= 'a' && b <= 'z' ? filter->exact[k][b - 32] : 0);
  std::memset(filter->low5, 0, sizeof filter->low5);
  std::memset(filter->high3, 0, sizeof filter->high3);
  std::memset(filter->low4, 0, sizeof filter->low4);
  std::memset(filter->high4, 0, sizeof filter->high4);
  std::memset(filter->seven, 0, sizeof filter->seven);
  for (int k = 0; k < kMaxWidth; ++k) {
    for (int b = 0; b < 256; ++b) {
      BucketBits exact = filter->exact[k][b];
      auto folded = uint8_t(exact | exact >> 8);
      filter->low5[k][b & 31] |= folded;
      filter->high3[k][b >> 5] |= folded;
      // A lower-case letter as its upper-case one.
      bool lower = b >= 'a' && b <= 'z';
      BucketBits buckets = filter->exact[k][lower ? b - 32 : b];
      for (int h = 0; h < 2; ++h) {
        auto half = uint8_t(buckets >> (8 * h));
        filter->low4[h][k][b & 15] |= half;
        filter->high4[h][k][b >> 4] |= half;
        filter->seven[h][k][b & 127] |= half;
      }
    }
  }
}

}  // namespace

DoorKeyMatcher::DoorKeyMatcher(const std::vector<std::string>& keys,
                               ScanBody body) {
  // A table at most a quarter full.
  slot_bits_ = 8;
  while ((size_t(1) << slot_bits_) < 4 * keys.size()) ++slot_bits_;
  slots_.assign(size_t(1) << slot_bits_, 0);
  size_t shortest = SIZE_MAX;
  for (size_t i = 0; i < keys.size(); ++i) {
    keys_.push_back(UpperAscii(keys[i]));
    longest_ = std::max(longest_, keys[i].size());
    if (keys[i].empty()) {
      if (i < 64) empty_keys_ |= uint64_t(1) << i;
      continue;
    }
    any_key_ = true;
    shortest = std::min(shortest, keys[i].size());
  }
  filter_.width = int(std::clamp<size_t>(longest_, 1, kMaxWidth));
  group_width_ = int(std::min<size_t>(kGroupWidth, any_key_ ? shortest : 1));
  char mask[sizeof prefix_mask_] = {};
  std::memset(mask, 0xFF, size_t(group_width_));
  std::memcpy(&prefix_mask_, mask, sizeof mask);
  starts_.assign(size_t(1) << kStartBits, 0);
  for (const std::string& key : keys_)
    if (!key.empty()) AddStart(key);
  if (body != ScanBody::kPortable) {
    for (const FilterBody& vector : VectorBodies())
      if (vector.id == body && vector.runs()) vector_ = &vector;
    // Asked for or not, a body runs only on a CPU that has what it needs.
    for (const FilterBody& vector : VectorBodies())
      if (vector_ == nullptr && vector.runs()) vector_ = &vector;
  }
  // The shuffle bodies test three fingerprint bytes. Sixteen buckets take
  // them twice the table look-ups of eight: worth it where they spare more
  // than about one candidate in 64 positions (each costs about as much as
  // the look-ups of 64). A body that looks bytes up whole tests all four,
  // and its sixteen buckets cost it a few instructions more a step: worth
  // it where they spare one candidate in 512 positions.
  bool whole = vector_ != nullptr && vector_->whole;
  int width = whole ? filter_.width : std::min(filter_.width, 3);
  std::vector<int> bucket_of = Buckets(keys_, width, 8, whole);
  std::vector<int> sixteen = Buckets(keys_, width, kBuckets, whole);
  if (PassingShare(keys_, width, 8, whole, bucket_of) -
          PassingShare(keys_, width, kBuckets, whole, sixteen) >
      (whole ? 1.0 / 512 : 1.0 / 64)) {
    bucket_of = sixteen;
    filter_.halves = 2;
  }
  for (size_t i = 0; i < keys_.size(); ++i)
    if (!keys_[i].empty() && i < 64)
      AddToGroup(Compared(keys_[i], uint64_t(1) << i));
  if (vector_ != nullptr && vector_->keep_heads != nullptr) {
    keep_heads_ = vector_->keep_heads;
    for (const Group& group : groups_) {
      for (const Key& key : group.keys) {
        heads_.head[flat_.size()] = key.head;
        heads_.mask[flat_.size()] = key.head_mask;
        flat_.push_back(key);
      }
    }
    heads_.count = int(flat_.size());
  }
  FillTables(keys_, bucket_of, &filter_);
}

ScanBody DoorKeyMatcher::body() const {
  return vector_ == nullptr ? ScanBody::kPortable : vector_->id;
}

std::vector<ScanBody> DoorKeyMatcher::BuiltBodies() {
  std::vector<ScanBody> bodies{ScanBody::kPortable};
  for (const FilterBody& vector : VectorBodies()) bodies.push_back(vector.id);
  return bodies;
}

bool DoorKeyMatcher::Runs(ScanBody body) {
  if (body == ScanBody::kPortable) return true;
  for (const FilterBody& vector : VectorBodies())
    if (vector.id == body) return vector.runs();
  return false;
}

namespace {
constexpr struct {
  ScanBody body;
  const char* name;
} kBodyNames[] = {{ScanBody::kBest, "best"}, {ScanBody::kPortable, "portable"},
                  {ScanBody::kSse2, "sse2"}, {ScanBody::kSsse3, "ssse3"},
                  {ScanBody::kAvx2, "avx2"}, {ScanBody::kAvx512, "avx512"},
                  {ScanBody::kNeon, "neon"}};
}  // namespace

const char* DoorKeyMatcher::BodyName(ScanBody body) {
  for (const auto& named : kBodyNames)
    if (named.body == body) return named.name;
  return "best";
}

ScanBody DoorKeyMatcher::BodyNamed(const char* name) {
  if (name == nullptr) return ScanBody::kBest;
  for (const auto& named : kBodyNames)
    if (std::strcmp(named.name, name) == 0) return named.body;
  return ScanBody::kBest;
}

DoorKeyMatcher::Key DoorKeyMatcher::Compared(const std::string& key,
                                             uint64_t doors) {
  Key k;
  char bytes[2][kHead] = {};
  char mask[2][kHead] = {};
  size_t n = std::min(key.size(), 2 * kHead);
  std::memcpy(bytes, key.data(), n);
  std::memset(mask, 0xFF, n);
  k.head = Word(bytes[0]);
  k.head_mask = Word(mask[0]);
  k.tail = Word(bytes[1]);
  k.tail_mask = Word(mask[1]);
  k.text = key;
  k.doors = doors;
  // Without CR and LF a key never starts on a line end, so two of its
  // occurrences with no CR between them are in one line.
  k.once_a_stretch = key.find_first_of("\r\n") == std::string::npos;
  return k;
}

uint32_t DoorKeyMatcher::Prefix(const char* text) const {
  // Four bytes are read (the text may be read past its end), the first
  // group_width_ kept.
  uint32_t word;
  std::memcpy(&word, text, sizeof word);
  return word & prefix_mask_;
}

const DoorKeyMatcher::Group* DoorKeyMatcher::GroupOf(uint32_t prefix) const {
  size_t mask = slots_.size() - 1;
  for (size_t slot = Slot(prefix, slot_bits_);; slot = (slot + 1) & mask) {
    if (slots_[slot] == 0) return nullptr;
    const Group& group = groups_[slots_[slot] - 1];
    if (group.prefix == prefix) return &group;
  }
}

void DoorKeyMatcher::AddToGroup(Key key) {
  char head[sizeof(uint32_t)] = {};
  key.text.copy(head, sizeof head);
  uint32_t prefix = Prefix(head);
  size_t mask = slots_.size() - 1;
  size_t slot = Slot(prefix, slot_bits_);
  for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
    Group& group = groups_[slots_[slot] - 1];
    if (group.prefix != prefix) continue;
    for (Key& same : group.keys) {
      if (same.text != key.text) continue;
      same.doors |= key.doors;
      return;
    }
    key.index = last_start_.size();
    last_start_.push_back(0);
    AddHead(&group, key);
    group.keys.push_back(std::move(key));
    return;
  }
  key.index = last_start_.size();
  last_start_.push_back(0);
  Group group{prefix, {}, {}};
  AddHead(&group, key);
  group.keys.push_back(std::move(key));
  groups_.push_back(std::move(group));
  slots_[slot] = uint16_t(groups_.size());
}

void DoorKeyMatcher::AddHead(Group* group, const Key& key) {
  size_t k = group->keys.size() % 4;
  if (k == 0) {
    // A key that matches nothing: a head bit that its mask clears.
    Heads none;
    for (int i = 0; i < 4; ++i) none.head[i] = 1;
    group->heads.push_back(none);
  }
  Heads& heads = group->heads.back();
  heads.head[k] = key.head;
  heads.head_mask[k] = key.head_mask;
}

uint64_t DoorKeyMatcher::HeadsMatching(const Group& group, uint64_t here) {
  uint64_t matching = 0;
  for (size_t run = 0; run < group.heads.size(); ++run) {
    const Heads& heads = group.heads[run];
    for (size_t k = 0; k < 4; ++k) {
      bool same = (here & heads.head_mask[k]) == heads.head[k];
      matching |= uint64_t(same) << (4 * run + k);
    }
  }
  return matching;
}

void DoorKeyMatcher::AddStart(const std::string& key) {
  size_t n = std::min<size_t>(key.size(), 4);
  char bytes[4] = {}, mask[4] = {};
  std::memcpy(bytes, key.data(), n);
  std::memset(mask, 0xFF, n);
  uint32_t word, keep;
  std::memcpy(&word, bytes, sizeof word);
  std::memcpy(&keep, mask, sizeof keep);
  keep &= kBlind;
  starts_[Slot(word & keep, kStartBits)] = 1;
  for (int i = 0; i < start_lengths_; ++i)
    if (start_masks_[i] == keep) return;
  start_masks_[start_lengths_++] = keep;
}

template <int N>
size_t DoorKeyMatcher::SiftBy(uint32_t* candidates, size_t n) const {
  uint32_t masks[N];
  std::copy_n(start_masks_, N, masks);
  const uint8_t* starts = starts_.data();
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    uint32_t position = candidates[i], here;
    std::memcpy(&here, text_ + position, sizeof here);
    unsigned may = 0;
    for (uint32_t keep : masks) may |= starts[Slot(here & keep, kStartBits)];
    candidates[kept] = position;
    kept += may;
  }
  return kept;
}

size_t DoorKeyMatcher::Sift(uint32_t* candidates, size_t n) const {
  switch (start_lengths_) {
    case 1:
      return SiftBy<1>(candidates, n);
    case 2:
      return SiftBy<2>(candidates, n);
    case 3:
      return SiftBy<3>(candidates, n);
    default:
      return SiftBy<4>(candidates, n);
  }
}

inline __attribute__((always_inline)) void DoorKeyMatcher::VerifyAt(
    size_t position) const {
  // The text may be read up to kTextSlack past its end; a key must not.
  // The filter only said that a key may start here; the group of keys with
  // the same first bytes says which.
  // The text may not be upper-cased: its first sixteen bytes are, here.
  uint64_t here = UpperWord(Word(text_ + position));
  char head[kHead];
  std::memcpy(head, &here, kHead);
  const Group* group = GroupOf(Prefix(head));
  if (group == nullptr) return;
  Confirm(position, HeadsMatching(*group, here), group->keys.data());
}

inline __attribute__((always_inline)) void DoorKeyMatcher::Confirm(
    size_t position, uint64_t matching, const Key* keys) const {
  if (matching == 0) return;
  uint64_t next = UpperWord(Word(text_ + position + kHead));
  size_t room = size_ - position;
  for (; matching != 0; matching &= matching - 1) {
    const Key& key = keys[std::countr_zero(matching)];
    if ((next & key.tail_mask) != key.tail || key.text.size() > room) continue;
    size_t n = key.text.size();
    if (n > 2 * kHead && !SameUpper(text_ + position + 2 * kHead,
                                    key.text.data() + 2 * kHead, n - 2 * kHead))
      continue;
    // Counted from 1, so that 0 is none. The CRs are marked up to the end
    // of the slice looked through.
    size_t& last = last_start_[key.index];
    bool same_stretch = key.once_a_stretch && last != 0 &&
                        NextCr(crs_, last, position + 1) == position + 1;
    last = position + 1;
    if (same_stretch) continue;
    out_->push_back({uint32_t(position), uint32_t(position + n), key.doors});
  }
}

bool DoorKeyMatcher::FindPortable(char* text, size_t n,
                                  SliceMarks* marks) const {
  // Eight bytes at a time, without a branch on any.
  size_t i = 0;
  for (; i + kHead <= n; i += kHead) {
    uint64_t upper = UpperWord(Word(text + i));
    std::memcpy(text + i, &upper, kHead);
  }
  for (; i < n; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = char(text[i] - 32);
  if (std::memchr(text, '\0', n) || std::memchr(text, 0x1A, n)) return false;
  size_t words = (n + 63) / 64;
  std::fill(marks->crs, marks->crs + words, 0);
  for (const char* p = text; (p = static_cast<const char*>(
                                  std::memchr(p, '\r', size_t(text + n - p))));
       ++p) {
    auto at = size_t(p - text);
    marks->crs[at / 64] |= uint64_t(1) << (at % 64);
  }
  for (size_t w = 0; w < words; ++w) {
    marks->ends_before[w] = marks->ends;
    for (uint64_t bits = marks->crs[w]; bits != 0; bits &= bits - 1) {
      size_t c = w * 64 + size_t(std::countr_zero(bits));
      marks->ends += 1 + (text[c + 1] == '\n');
      if (c >= 2 && text[c - 1] == '\n' && text[c - 2] != '\r')
        marks->lone_lf_cr = true;
    }
  }
  if (!any_key_) return true;
  // Every position's fingerprint is looked up, and the candidates kept,
  // without a branch on any of them (a branch on each byte is mispredicted
  // often in text that many keys begin in).
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const KeyFilter& f = filter_;
  candidates_.resize(kSlice);
  uint32_t* candidates = candidates_.data();
  for (size_t start = 0; start < n; start += kSlice) {
    size_t end = std::min(n, start + kSlice), found = 0;
    for (size_t p = start; p < end; ++p) {
      unsigned buckets = f.exact[0][bytes[p]] & f.exact[1][bytes[p + 1]] &
                         f.exact[2][bytes[p + 2]] & f.exact[3][bytes[p + 3]];
      candidates[found] = uint32_t(p);
      found += buckets != 0;
    }
    found = Sift(candidates, found);
    for (size_t c = 0; c < found; ++c) VerifyAt(candidates[c]);
  }
  return true;
}

bool DoorKeyMatcher::FindWithVector(char* text, size_t n,
                                    SliceMarks* marks) const {
  if (vector_->fold != nullptr) vector_->fold(text, n);
  candidates_.resize(kSlice + 64);
  if (keep_heads_ != nullptr) matching_.resize(kSlice + 64);
  for (size_t start = 0; start < n; start += kSlice) {
    size_t found =
        vector_->filter(filter_, text, start, std::min(n, start + kSlice),
                        candidates_.data(), marks);
    if (marks->special) return false;
    found = Sift(candidates_.data(), found);
    if (keep_heads_ != nullptr) {
      found = keep_heads_(heads_, text, candidates_.data(), found,
                          matching_.data());
      for (size_t i = 0; i < found; ++i)
        Confirm(candidates_[i], matching_[i], flat_.data());
      continue;
    }
    for (size_t i = 0; i < found; ++i) VerifyAt(candidates_[i]);
  }
  return true;
}

bool DoorKeyMatcher::FindAll(char* text, size_t n, std::vector<KeyMatch>* out,
                             SliceMarks* marks) const {
  text_ = text;
  size_ = n;
  out_ = out;
  crs_ = marks->crs;
  std::fill(last_start_.begin(), last_start_.end(), 0);
  marks->ends = 0;
  marks->special = marks->lone_lf_cr = false;
  bool clean = vector_ != nullptr ? FindWithVector(text, n, marks)
                                  : FindPortable(text, n, marks);
  out_ = nullptr;
  return clean;
}

}  // namespace quorvel
