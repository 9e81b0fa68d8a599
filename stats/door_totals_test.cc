#include "stats/door_totals.h"

#include <gtest/gtest.h>

#include <filesystem>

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

struct DroppedCase {
  const char* what;
  Records old_records;
  Keys keys;
  Keys dropped;
};

TEST(DroppedKeys, NameTheRecordsThatMatchNoDoorKey) {
  const DroppedCase cases[] = {
      {"a removed door, in file order",
       {{"C", 1, 1}, {"A", 5, 50}, {"B", 6, 60}},
       {"A"},
       {"C", "B"}},
      {"a key in another case is no drop", {{"LORD", 5, 50}}, {"lord"}, {}},
      {"a key inside a door key is a drop",
       {{"LORD", 5, 50}},
       {"LORD2"},
       {"LORD"}},
      {"two records of an unlisted key, named once, as the first spells it",
       {{"Old", 1, 1}, {"A", 2, 2}, {"OLD", 3, 3}},
       {"A"},
       {"Old"}},
      {"the earlier record of a listed key is no drop",
       {{"A", 1, 10}, {"A", 2, 20}},
       {"A"},
       {}},
      {"an empty key is dropped when no door has one",
       {{"", 3, 30}, {"A", 1, 1}},
       {"A"},
       {""}},
      {"an empty door key keeps only the empty key's record",
       {{"", 3, 30}, {"A", 1, 1}},
       {""},
       {"A"}},
      {"no records, nothing dropped", {}, {"A"}, {}},
  };
  for (const DroppedCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DroppedKeys(c.old_records, c.keys), c.dropped);
  }
}

class PrepareTotalsTest : public testing::TempCwd {
 protected:
  Status Prepare(const Keys& keys) {
    records_.clear();
    auto fs = MakeHostFs();
    // As on a day that rolls nothing up: the reconciled records are stored.
    Status status = PrepareTotals(*fs, screen_, keys, "12-20-2026", &records_);
    return status.ok() ? StoreTotals(*fs, records_) : status;
  }
  // What the screen got since the last call.
  std::string Said() {
    std::string said = screen_.output().substr(said_);
    said_ = screen_.output().size();
    return said;
  }
  Records records_;
  RecordingScreen screen_;
  size_t said_ = 0;
};

TEST_F(PrepareTotalsTest, FirstRunWritesMarkerAndZeroRecordsInListOrder) {
  for (bool empty_file : {false, true}) {
    SCOPED_TRACE(empty_file);
    if (empty_file) Write("quorvel.dax", "");
    ASSERT_TRUE(Prepare({"A", "B", "C"}).ok());
    EXPECT_EQ(Read("quorvel.dax"),
              TotalsFileBytes({{"A", 0, 0}, {"B", 0, 0}, {"C", 0, 0}}));
    EXPECT_EQ(Contents("quorvel.dax").size(), 90u);
    EXPECT_EQ(Read("quorvel.dmf"), "12-20-2026\r\n");
    EXPECT_FALSE(Exists("quorvel.tmp"));
    std::remove("quorvel.dax");
  }
}

// The last record of each dropped key joins what quorvel.dab kept, in the
// place of an earlier record of that key (in any case); a slot that holds
// no record stays as it was; a leftover work file goes whether or not the
// kept file changes.
TEST_F(PrepareTotalsTest, DroppedRecordsJoinTheKeptFileFirst) {
  Write("quorvel.dax",
        TotalsFileBytes(
            {{"A", 4, 40}, {"OLD", 5, 50}, {"", 6, 60}, {"Old", 7, 70}}));
  const std::string stray(30, '\xFF');
  Write("quorvel.dab", TotalsFileBytes({{"old", 1, 1}, {"Z", 9, 90}}) + stray);
  Write("quorvel.dbw", "leftover");
  ASSERT_TRUE(Prepare({"A"}).ok());
  const std::string kept = TotalsFileBytes({{"Z", 9, 90}}) + stray +
                           TotalsFileBytes({{"Old", 7, 70}, {"", 6, 60}});
  EXPECT_EQ(Read("quorvel.dab"), kept);
  EXPECT_EQ(Read("quorvel.dax"), TotalsFileBytes({{"A", 4, 40}}));
  EXPECT_FALSE(Exists("quorvel.dbw"));
  EXPECT_EQ(Said(),
            "\xFE warning: the totals of OLD and the empty key, no longer in "
            "quorvel.lst, are dropped and kept in quorvel.dab; put a key back "
            "in the list and its totals come back\n");

  // Nothing more to drop: the kept file stays as it is.
  Write("quorvel.dbw", "leftover");
  ASSERT_TRUE(Prepare({"A", "NEW"}).ok());
  EXPECT_EQ(Read("quorvel.dab"), kept);
  EXPECT_FALSE(Exists("quorvel.dbw"));
}

// A listed key that quorvel.dax has no record of takes the last kept record
// of its key, once: the kept record stays, and the next run finds the key
// in quorvel.dax. A key that quorvel.dax has keeps its own record.
TEST_F(PrepareTotalsTest, KeyBackInTheListTakesItsKeptRecord) {
  Write("quorvel.dax", TotalsFileBytes({{"A", 4, 40}}));
  const std::string kept = TotalsFileBytes(
      {{"Gone", 1, 10}, {"A", 99, 990}, {"GONE", 8, 80}, {"B", 2, 20}});
  Write("quorvel.dab", kept);
  ASSERT_TRUE(Prepare({"A", "gone", "NEW"}).ok());
  EXPECT_EQ(records_, (Records{{"A", 4, 40}, {"GONE", 8, 80}, {"NEW", 0, 0}}));
  EXPECT_EQ(Said(), "\xFE the totals of GONE come back from quorvel.dab\n");
  EXPECT_EQ(Read("quorvel.dax"),
            TotalsFileBytes({{"A", 4, 40}, {"GONE", 8, 80}, {"NEW", 0, 0}}));
  EXPECT_EQ(Read("quorvel.dab"), kept);
  ASSERT_TRUE(Prepare({"A", "gone", "NEW"}).ok());
  EXPECT_EQ(records_, (Records{{"A", 4, 40}, {"GONE", 8, 80}, {"NEW", 0, 0}}));
  EXPECT_EQ(Said(), "");
}

TEST_F(PrepareTotalsTest, KeptFileThatIsNoFileIsNamed) {
  Write("quorvel.dax", TotalsFileBytes({{"A", 4, 40}, {"OLD", 5, 50}}));
  std::filesystem::create_directory("quorvel.dab");
  Status status = Prepare({"A"});
  EXPECT_EQ(status.message(),
            "quorvel.dab is not a file (a directory?); move it out of the way "
            "and run again");
  EXPECT_EQ(Read("quorvel.dax"),
            TotalsFileBytes({{"A", 4, 40}, {"OLD", 5, 50}}));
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
    // Only the uncommitted work file of a stopped run went.
    EXPECT_FALSE(Exists("quorvel.tmp"));
  }
}

// A partial last slot that the record count leaves out is kept in
// quorvel.dab, with a warning, so its door (zeros where the slot was cut)
// comes back like any kept record; bytes that hold no record are kept too.
TEST_F(PrepareTotalsTest, PartialLastSlotCountsByRoundingAndIsKept) {
  const std::string b = "BBBBBBBBBB";  // its counters end past byte 46
  std::string two = TotalsFileBytes({{"A", 4, 40}, {b, 5, 50}});
  std::string cut = two.substr(30, 14);
  cut.resize(30, '\0');
  // 44 bytes: one record, and the partial slot, kept.
  Write("quorvel.dax", two.substr(0, 44));
  ASSERT_TRUE(Prepare({"A"}).ok());
  EXPECT_EQ(records_, (Records{{"A", 4, 40}}));
  EXPECT_EQ(Read("quorvel.dab"), cut);
  EXPECT_EQ(Said(), "\xFE warning: quorvel.dax ends in a partial record of " +
                        b +
                        ", which its record count leaves out; it is kept in "
                        "quorvel.dab\n");
  std::remove("quorvel.dab");
  Write("quorvel.dax", two.substr(0, 44));
  ASSERT_TRUE(Prepare({"A", b}).ok());
  EXPECT_EQ(records_, (Records{{"A", 4, 40}, {b, 5, 0}}));
  EXPECT_EQ(Read("quorvel.dab"), cut);
  EXPECT_EQ(Read("quorvel.dax"), two.substr(0, 30) + cut);
  const std::string back = Said();
  EXPECT_NE(
      back.find("\xFE the totals of " + b + " come back from quorvel.dab\n"),
      std::string::npos)
      << back;
  // 46 bytes: two records, the second read with zeros past the end.
  std::remove("quorvel.dab");
  Write("quorvel.dax", two.substr(0, 46));
  ASSERT_TRUE(Prepare({"A", b}).ok());
  EXPECT_EQ(records_, (Records{{"A", 4, 40}, {b, 5, 0}}));
  EXPECT_EQ(Contents("quorvel.dax").size(), 60u);
  EXPECT_EQ(Said(), "");
  EXPECT_FALSE(Exists("quorvel.dab"));
  // Ten bytes whose length word is past a record's: kept as they are.
  Write("quorvel.dax", two.substr(0, 30) + std::string(10, '\xEE'));
  ASSERT_TRUE(Prepare({"A"}).ok());
  EXPECT_EQ(records_, (Records{{"A", 4, 40}}));
  EXPECT_EQ(Read("quorvel.dab"),
            std::string(10, '\xEE') + std::string(20, '\0'));
  EXPECT_EQ(Said(),
            "\xFE warning: quorvel.dax ends in a partial slot that holds no "
            "record and that its record count leaves out; its bytes are kept "
            "in quorvel.dab\n");
}

// A record read from the file is written back with its own bytes: nothing
// is rebuilt, padded with spaces or grown.
TEST_F(PrepareTotalsTest, StoredRecordsKeepTheirBytes) {
  const std::string b10 = "BBBBBBBBBB";
  const std::string a = TotalsFileBytes({{"A", 4, 40}});
  const std::string b = TotalsFileBytes({{b10, 5, 50}});
  // A slot of a text of its own length; `rest` fills the slot after it.
  auto slot = [](const std::string& text, char rest) {
    std::string bytes = std::string(1, char(text.size())) + '\0' + text;
    bytes.resize(30, rest);
    return bytes;
  };
  auto zero_filled = [](std::string bytes) {
    bytes.resize(30, '\0');
    return bytes;
  };
  // Key C with 3 uses and 7 minutes: 10 bytes, padded as each case says.
  const std::string c = std::string(
      "\x01"
      "C\x03\0\0\0\x07\0\0\0",
      10);
  const std::string c12 = c + "\xEE\xEE";
  const std::string c21 = c + "padding \x01\x02\x03";
  const std::string c28 = c + std::string(18, '\xFF');
  struct Case {
    const char* what;
    Keys doors;
    std::string stored;
    std::string expected;
  };
  const Case cases[] = {
      {"slot cut at 45 bytes: the zeros it was read with",
       {"A", b10},
       a + b.substr(0, 15),
       a + zero_filled(b.substr(0, 15))},
      {"slot cut at 46 bytes",
       {"A", b10},
       a + b.substr(0, 16),
       a + zero_filled(b.substr(0, 16))},
      {"slot cut at 76 bytes",
       {"A", b10, b10},
       a + b + b.substr(0, 16),
       a + zero_filled(b.substr(0, 16)) + zero_filled(b.substr(0, 16))},
      {"a 12-byte text keeps its length word",
       {"C", "A"},
       slot(c12, ' ') + a,
       zero_filled(slot(c12, ' ').substr(0, 14)) + a},
      {"a 21-byte text keeps its length word",
       {"A", "C"},
       a + slot(c21, ' '),
       a + zero_filled(slot(c21, ' ').substr(0, 23))},
      {"padding that is not spaces",
       {"A", "C"},
       a + slot(c28, 0),
       a + slot(c28, 0)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Write("quorvel.dax", k.stored);
    ASSERT_TRUE(Prepare(k.doors).ok());
    EXPECT_EQ(Read("quorvel.dax"), k.expected);
  }
}

}  // namespace
}  // namespace quorvel
