#include "stats/door_totals.h"

#include <gtest/gtest.h>

#include "platform/screen.h"
#include "tests/temp_cwd.h"

namespace quorvel {

void PrintTo(const TotalsRecord& r, std::ostream* out) {
  *out << "{" << r.key << " " << r.uses << " " << r.minutes << "}";
}

namespace {

using Records = std::vector<TotalsRecord>;
using Keys = std::vector<std::string>;

struct ReconcileCase {
  const char* what;
  Records old_records;
  Keys keys;
  Records expected;
};

TEST(Reconcile, GivesRecordKForDoorK) {
  const ReconcileCase cases[] = {
      {"door added at the end gets a zero record",
       {{"A", 5, 50}, {"B", 6, 60}},
       {"A", "B", "C"},
       {{"A", 5, 50}, {"B", 6, 60}, {"C", 0, 0}}},
      {"door removed loses its record",
       {{"A", 5, 50}, {"B", 6, 60}, {"C", 7, 70}},
       {"A", "C"},
       {{"A", 5, 50}, {"C", 7, 70}}},
      {"list reordered moves the records",
       {{"A", 5, 50}, {"B", 6, 60}},
       {"B", "A"},
       {{"B", 6, 60}, {"A", 5, 50}}},
      {"key in another case keeps the record's own case",
       {{"LORD", 5, 50}},
       {"lord"},
       {{"LORD", 5, 50}}},
      {"a key inside another key takes nothing of it",
       {{"LORD2", 9, 90}},
       {"LORD", "LORD2"},
       {{"LORD", 0, 0}, {"LORD2", 9, 90}}},
      {"two records of one key: the last wins, for both lines",
       {{"A", 1, 10}, {"A", 2, 20}},
       {"A", "A"},
       {{"A", 2, 20}, {"A", 2, 20}}},
      {"one key on two new lines: both take the later line's zero record",
       {{"X", 1, 1}},
       {"lord", "LORD"},
       {{"LORD", 0, 0}, {"LORD", 0, 0}}},
      {"an empty key matches only an empty key",
       {{"A", 1, 10}, {"", 3, 30}},
       {"", "B"},
       {{"", 3, 30}, {"B", 0, 0}}},
      {"no doors leave no records", {{"A", 1, 10}}, {}, {}},
  };
  for (const ReconcileCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Reconcile(c.old_records, c.keys), c.expected);
  }
}

TEST(TotalsRecordText, MatchesTheStoredLayout) {
  // ABCD with no uses: length word 28, key, two zero longs, 15 spaces.
  std::string expected = std::string(
                             "\x1C\x00\x04"
                             "ABCD",
                             7) +
                         std::string(8, '\0') + std::string(15, ' ');
  EXPECT_EQ(TotalsFileBytes({{"ABCD", 0, 0}}), expected);
  std::string text = RecordText({"GMQ", 123, 4406});
  EXPECT_EQ(text, std::string("\x03GMQ\x7B\0\0\0\x36\x11\0\0", 12) +
                      std::string(16, ' '));
  EXPECT_EQ(RecordText({"ABCDEFGHIJKLMNOPQRS", 1, 2}).size(), 28u);
  TotalsRecord parsed;
  ASSERT_TRUE(ParseRecordText(text, &parsed));
  EXPECT_EQ(parsed, (TotalsRecord{"GMQ", 123, 4406}));
  EXPECT_FALSE(ParseRecordText(std::string("\x05"
                                           "ABCDE1234567",
                                           12),
                               &parsed));
  EXPECT_FALSE(ParseRecordText("", &parsed));
}

class PrepareTotalsTest : public testing::TempCwd {
 protected:
  Status Prepare(const Keys& keys) {
    records_.clear();
    auto fs = MakeHostFs();
    return PrepareTotals(*fs, screen_, keys, "12-20-2026", &records_);
  }
  Records records_;
  RecordingScreen screen_;
};

TEST_F(PrepareTotalsTest, FirstRunWritesMarkerAndZeroRecordsInListOrder) {
  for (bool empty_file : {false, true}) {
    SCOPED_TRACE(empty_file);
    if (empty_file) Write("quorvel.dax", "");
    ASSERT_TRUE(Prepare({"A", "B", "C"}).ok());
    EXPECT_EQ(Read("quorvel.dax"),
              TotalsFileBytes({{"A", 0, 0}, {"B", 0, 0}, {"C", 0, 0}}));
    EXPECT_EQ(Read("quorvel.dax")->size(), 90u);
    EXPECT_EQ(Read("quorvel.dmf"), "12-20-2026\r\n");
    EXPECT_FALSE(Exists("quorvel.tmp"));
    std::remove("quorvel.dax");
  }
}

TEST_F(PrepareTotalsTest, LeftoverWorkFileNeverJoinsTheTotals) {
  Write("quorvel.dax", TotalsFileBytes({{"A", 4, 40}}));
  Write("quorvel.tmp",
        TotalsFileBytes({{"Z", 1, 1}, {"Y", 2, 2}, {"X", 3, 3}}));
  ASSERT_TRUE(Prepare({"A"}).ok());
  EXPECT_EQ(Read("quorvel.dax"), TotalsFileBytes({{"A", 4, 40}}));
  EXPECT_FALSE(Exists("quorvel.tmp"));
}

TEST_F(PrepareTotalsTest, DamagedRecordStopsBeforeAnyFileChanges) {
  std::string good = TotalsFileBytes({{"A", 4, 40}});
  struct Case {
    std::string second_slot;
    const char* what;
  };
  const Case cases[] = {
      {std::string("\x1D\x00", 2) + std::string(28, ' '), "length word 29"},
      {std::string("\x05\x00\x03"
                   "ABC",
                   6) +
           std::string(24, ' '),
       "text too short for its key and counters"},
      {std::string(30, '\0'), "empty record text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("quorvel.dax", good + c.second_slot);
    Write("quorvel.tmp", "leftover");
    Status status = Prepare({"A"});
    EXPECT_EQ(status.message(),
              "quorvel !(fatal-006) : quorvel.dax is damaged at record 2");
    EXPECT_EQ(Read("quorvel.dax"), good + c.second_slot);
    EXPECT_EQ(Read("quorvel.tmp"), "leftover");
  }
}

TEST_F(PrepareTotalsTest, PartialLastSlotCountsByRounding) {
  const std::string b = "BBBBBBBBBB";  // its counters end past byte 46
  std::string two = TotalsFileBytes({{"A", 4, 40}, {b, 5, 50}});
  // 44 bytes: one record, the partial slot is dropped.
  Write("quorvel.dax", two.substr(0, 44));
  ASSERT_TRUE(Prepare({"A", b}).ok());
  EXPECT_EQ(records_, (Records{{"A", 4, 40}, {b, 0, 0}}));
  // 46 bytes: two records, the second read with zeros past the end.
  Write("quorvel.dax", two.substr(0, 46));
  ASSERT_TRUE(Prepare({"A", b}).ok());
  EXPECT_EQ(records_, (Records{{"A", 4, 40}, {b, 5, 0}}));
  EXPECT_EQ(Read("quorvel.dax")->size(), 60u);
  EXPECT_EQ(screen_.output(), "");
}

}  // namespace
}  // namespace quorvel
