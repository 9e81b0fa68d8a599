// Tests for the listing entries and the listing routine's handling of the
// transfer area, over a find service that hands out made-up entries.
#include "setup/dir_listing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// Checks how transfer-area bytes become listing text and how the listing loop treats that area
// between finds. Fill packs a made-up entry into the raw DOS layout; the parameterized cases
// format one such area directly, while the ListDirectory cases run the whole loop over FakeFind,
// which feeds it entries through the same Fill. FakeFind also records the pattern and attributes
// it was given and a snapshot of the area at each find next, so a test runs the listing first and
// inspects those records afterwards.
struct Entry {
  std::string name;
  uint32_t size = 0;
  // The defaults print as 08-07-96 and 14:05, so a case that gives just a name and size still has
  // a known date and time.
  int year = 1996, month = 8, day = 7, hour = 14, minute = 5, second = 10;
  uint8_t attribute = 0;
};

void PutWord(uint8_t* at, uint16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

// Writes over the area without clearing it, so bytes past the name's terminating zero keep what
// they held. The name and its zero must fit in dta::kNameSize bytes.
void Fill(const Entry& e, uint8_t* area) {
  area[dta::kAttribute] = e.attribute;
  // 14:05:10 packs as 14 << 11 | 5 << 5 | 5 = 0x70A5; seconds are stored halved.
  PutWord(area + dta::kTime,
          uint16_t((e.hour << 11) | (e.minute << 5) | (e.second / 2)));
  // 1996-08-07 packs as 16 << 9 | 8 << 5 | 7 = 0x2107.
  PutWord(area + dta::kDate,
          uint16_t(((e.year - 1980) << 9) | (e.month << 5) | e.day));
  PutWord(area + dta::kFileSize, uint16_t(e.size));
  PutWord(area + dta::kFileSize + 2, uint16_t(e.size >> 16));
  std::memcpy(area + dta::kName, e.name.c_str(), e.name.size() + 1);
}

struct FormatCase {
  Entry entry;
  std::string expected;
};

class ListingEntryTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ListingEntryTest, IsLaidOutLikeADirectoryLine) {
  uint8_t area[dta::kSize] = {};
  Fill(GetParam().entry, area);
  EXPECT_EQ(FormatListingEntry(area), GetParam().expected);
}

// The sizes straddle the eight-digit field: 12345678 fills it with no space before it, and
// 123456789 loses its leading 1. The year 2001 widens the date by one character.
INSTANTIATE_TEST_SUITE_P(
    Entries, ListingEntryTest,
    ::testing::Values(
        FormatCase{{"MAIN.MNU", 1234}, "MAIN    .MNU    1234  08-07-96  14:05"},
        FormatCase{{"MAIN.MNU", 0}, "MAIN    .MNU       0  08-07-96  14:05"},
        FormatCase{{"MAIN.MNU", 12345678},
                   "MAIN    .MNU12345678  08-07-96  14:05"},
        FormatCase{{"MAIN.MNU", 123456789},
                   "MAIN    .MNU23456789  08-07-96  14:05"},
        FormatCase{{"README", 5}, "README             5  08-07-96  14:05"},
        FormatCase{{"A.B", 5}, "A       .B         5  08-07-96  14:05"},
        FormatCase{{"ABCDEFGH.ABC", 5},
                   "ABCDEFGH.ABC       5  08-07-96  14:05"},
        FormatCase{{"NEW.MNU", 7, 2001, 1, 2, 9, 3, 58},
                   "NEW     .MNU       7  01-02-101  09:03"},
        FormatCase{{"OLD.MNU", 7, 1980, 12, 31, 0, 0, 0},
                   "OLD     .MNU       7  12-31-80  00:00"},
        FormatCase{{"SUBDIR", 0, 1996, 8, 7, 14, 5, 10, 0x10},
                   "SUBDIR             0  08-07-96  14:05"}));

// Hands out entries in the order given and keeps a copy of the transfer area
// as it stood when each find next was called.
class FakeFind : public DosFind {
 public:
  explicit FakeFind(std::vector<Entry> entries)
      : entries_(std::move(entries)) {}

  bool FindFirst(const std::string& pattern, uint16_t attributes,
                 uint8_t* area) override {
    pattern_ = pattern;
    attributes_ = attributes;
    // ListDirectory clears from offset 20 on, so these 20 marked bytes must still read 0xA5 at
    // each find next.
    std::memset(area, 0xA5, 20);  // the search state, ours alone
    return Deliver(area);
  }
  bool FindNext(uint8_t* area) override {
    // Copied before Deliver overwrites the area, so the snapshot shows what the caller left there.
    seen_.emplace_back(area, area + dta::kSize);
    return Deliver(area);
  }
  std::vector<std::string> TakeWarnings() override { return {}; }

  std::string pattern_;
  uint16_t attributes_ = 0;
  std::vector<std::vector<uint8_t>> seen_;

 private:
  bool Deliver(uint8_t* area) {
    // At the end the area is left untouched, and further calls keep returning false.
    if (next_ == entries_.size()) return false;
    Fill(entries_[next_++], area);
    return true;
  }

  std::vector<Entry> entries_;
  size_t next_ = 0;
};

TEST(ListDirectoryTest, StoresEntriesInTheOrderFoundPassingOverDotNames) {
  FakeFind find({{"."}, {".."}, {"ZED.MNU", 3}, {".HIDDEN"}, {"ALPHA.MNU", 4}});
  ListingTable table;
  // Starts at -1 so that a count never reset would show.
  int16_t count = -1;
  EXPECT_EQ(ListDirectory(find, &table, &count, "C:\\BBS\\*.MNU"), 0);
  EXPECT_EQ(find.pattern_, "C:\\BBS\\*.MNU");
  EXPECT_EQ(find.attributes_, 0x3E);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(table[1], "ZED     .MNU       3  08-07-96  14:05");
  EXPECT_EQ(table[2], "ALPHA   .MNU       4  08-07-96  14:05");
  EXPECT_EQ(table[0], "");
  EXPECT_EQ(table[3], "");
}

TEST(ListDirectoryTest, ClearsTheTransferAreaAfterEachStoredEntryOnly) {
  FakeFind find({{"A.MNU", 1}, {"."}, {"B.MNU", 2}});
  ListingTable table;
  int16_t count = 0;
  ListDirectory(find, &table, &count, "*.MNU");
  // Three entries mean three find-next calls, the last of which finds nothing; the indexing below
  // relies on that.
  ASSERT_EQ(find.seen_.size(), 3u);
  std::vector<uint8_t> cleared(dta::kSize, 0);
  std::memset(cleared.data(), 0xA5, 20);
  std::memset(cleared.data() + dta::kName, ' ', dta::kNameSize);
  EXPECT_EQ(find.seen_[0], cleared);  // after A.MNU
  EXPECT_NE(find.seen_[1], cleared);  // "." was passed over as it stood
  EXPECT_EQ(find.seen_[2], cleared);  // after B.MNU
}

TEST(ListDirectoryTest, FailedFindFirstLeavesTheTableAsItWas) {
  FakeFind find({});
  ListingTable table;
  table[1] = "left from before";
  int16_t count = 7;
  EXPECT_EQ(ListDirectory(find, &table, &count, "NOWHERE\\*.MNU"), 0);
  // The count is zeroed even though nothing was found, while the old text in slot 1 stays.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(table[1], "left from before");
}

TEST(ListDirectoryTest, StoresOneHundredEntriesAndCountsTheRest) {
  std::vector<Entry> entries;
  // M0 to M99 fill slots 1 to 100; M100 to M102 are the three left out.
  for (int i = 0; i < 103; ++i)
    entries.push_back({"M" + std::to_string(i) + ".MNU", uint32_t(i)});
  FakeFind find(entries);
  ListingTable table;
  int16_t count = 0;
  EXPECT_EQ(ListDirectory(find, &table, &count, "*.MNU"), 3);
  EXPECT_EQ(count, 100);
  EXPECT_EQ(table[100].substr(0, 12), "M99     .MNU");
  EXPECT_EQ(table[0], "");
}

}  // namespace
}  // namespace quorvel
