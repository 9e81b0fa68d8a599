#include "stats/door_history.h"

#include <gtest/gtest.h>

#include "platform/screen.h"
#include "tests/temp_cwd.h"

namespace quorvel {
namespace {

const std::string kHeader = "day,rolled up,door key,uses,minutes\r\n";

// Keys as the door list may hold them come back from their line unchanged.
TEST(HistoryLine, QuotesTheKeyAndReadsBackAsWritten) {
  const struct {
    std::string key, line;
  } cases[] = {
      {"GMQ", "2026-12-19,2026-12-20,\"GMQ\",3,41\r\n"},
      {"a,b", "2026-12-19,2026-12-20,\"a,b\",3,41\r\n"},
      {"say \"hi\"", "2026-12-19,2026-12-20,\"say \"\"hi\"\"\",3,41\r\n"},
      {"", "2026-12-19,2026-12-20,\"\",3,41\r\n"},
      {"\x80\xFE<b>", "2026-12-19,2026-12-20,\"\x80\xFE<b>\",3,41\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    HistoryEntry entry{"2026-12-19", "2026-12-20", c.key, 3, 41};
    EXPECT_EQ(HistoryLine(entry), c.line);
    HistoryEntry back;
    ASSERT_TRUE(ParseHistoryLine(c.line.substr(0, c.line.size() - 2), &back));
    EXPECT_EQ(back, entry);
  }
}

TEST(HistoryLine, RefusesWhatItDoesNotWrite) {
  for (const char* line :
       {"", "2026-12-19,2026-12-20,\"GMQ\",3",
        "2026-02-30,2026-12-20,\"G\",3,4", "2026-02-29,2026-12-20,\"G\",3,4",
        "1900-02-29,2026-12-20,\"G\",3,4", "2026-13-01,2026-12-20,\"G\",3,4",
        "2026-00-10,2026-12-20,\"G\",3,4", "2026-1a-10,2026-12-20,\"G\",3,4",
        "2026-12-19,2026-12-20,GMQ,3,4", "2026-12-19,2026-12-20,\"G,3,4",
        "2026-12-19,2026-12-20,\"G\",03,4", "2026-12-19,2026-12-20,\"G\",3,4x",
        "2026-12-19,2026-12-20,\"G\",3,99999999999",
        "12-19-2026,2026-12-20,\"G\",3,4"}) {
    HistoryEntry entry;
    EXPECT_FALSE(ParseHistoryLine(line, &entry)) << line;
  }
}

TEST(HistoryDates, CountDaysAcrossMonthsAndLeapYears) {
  EXPECT_EQ(DayNumber("1970-01-01"), 0);
  EXPECT_TRUE(IsIsoDate("2024-02-29"));
  EXPECT_TRUE(IsIsoDate("2000-02-29"));
  EXPECT_EQ(IsoFromDayNumber(DayNumber("2024-02-28") + 1), "2024-02-29");
  EXPECT_EQ(IsoFromDayNumber(DayNumber("2023-02-28") + 1), "2023-03-01");
  EXPECT_EQ(IsoFromDayNumber(DayNumber("2026-12-31") + 1), "2027-01-01");
  EXPECT_EQ(HistoryDay("12-19-2026", "12-21-2026"), "2026-12-19");
  // A marker that is no date: the day before the roll-up.
  EXPECT_EQ(HistoryDay("garbled", "03-01-2024"), "2024-02-29");
}

class HistoryFile : public testing::TempCwd {
 protected:
  std::string Work(const std::vector<HistoryEntry>& entries) {
    std::string work;
    EXPECT_TRUE(HistoryWorkBytes(*fs_, *screen_, entries, &work).ok());
    return work;
  }
  void Append(const std::string& work) {
    Write("quorvel.dhw", work);
    ASSERT_TRUE(AppendHistoryWork(*fs_, "quorvel.dhw", "quorvel.dhy").ok());
    EXPECT_FALSE(Exists("quorvel.dhw"));
  }

  std::unique_ptr<DosFs> fs_ = MakeHostFs();
  std::unique_ptr<RecordingScreen> screen_ =
      std::make_unique<RecordingScreen>();
  const HistoryEntry day_{"2026-12-19", "2026-12-20", "GMQ", 3, 41};
  const std::string line_ = "2026-12-19,2026-12-20,\"GMQ\",3,41\r\n";
};

// A missing history starts with its first line; a kept one grows at its
// end; the same work put in place twice, or after it was cut short, leaves
// its lines there once.
TEST_F(HistoryFile, GrowsByEachRollUpOnce) {
  std::string first = Work({day_});
  EXPECT_EQ(first, "0\r\n" + kHeader + line_);
  Append(first);
  Append(first);
  EXPECT_EQ(Read("quorvel.dhy"), kHeader + line_);
  std::string second = Work({day_});
  EXPECT_EQ(second,
            std::to_string(kHeader.size() + line_.size()) + "\r\n" + line_);
  // A stopped append left half the lines.
  Write("quorvel.dhy", kHeader + line_ + line_.substr(0, 9));
  Append(second);
  Append(second);
  EXPECT_EQ(Read("quorvel.dhy"), kHeader + line_ + line_);
  EXPECT_EQ(screen_->output(), "");
}

// A history removed before a stopped roll-up was finished gets the lines
// after a first line of its own.
TEST_F(HistoryFile, ReplacedHistoryTakesTheLinesAtItsEnd) {
  Write("quorvel.dhy", kHeader + line_);
  std::string work = Work({day_});
  std::remove("quorvel.dhy");
  Append(work);
  EXPECT_EQ(Read("quorvel.dhy"), kHeader + line_);
}

// A history whose first or last line is not the history's is kept aside,
// named once, and a new one started; an empty one just starts afresh.
TEST_F(HistoryFile, DamagedHistoryIsKeptAsideAndStartedAfresh) {
  const std::string damaged[] = {
      "day;rolled up\r\n" + line_,
      kHeader + line_ + "2026-12-19,2026-12-20,\"GM",
      kHeader + line_.substr(0, line_.size() - 2),
      kHeader + "garbage\r\n",
      kHeader + std::string(600, 'x') + "\r\n",
  };
  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    Write("quorvel.dhy", bytes);
    screen_ = std::make_unique<RecordingScreen>();
    EXPECT_EQ(Work({day_}), "0\r\n" + kHeader + line_);
    EXPECT_FALSE(Exists("quorvel.dhy"));
    EXPECT_EQ(Read("quorvel.dhx"), bytes);
    EXPECT_EQ(screen_->output(),
              "\xFE warning: quorvel.dhy is damaged: kept as quorvel.dhx, a "
              "new history started\n");
  }
  std::remove("quorvel.dhx");
  Write("quorvel.dhy", "");
  screen_ = std::make_unique<RecordingScreen>();
  EXPECT_EQ(Work({day_}), "0\r\n" + kHeader + line_);
  EXPECT_EQ(screen_->output(), "");
  EXPECT_FALSE(Exists("quorvel.dhx"));
}

TEST(HistoryWork, IsWholeOnlyAsWritten) {
  const std::string line = "2026-12-19,2026-12-20,\"GMQ\",3,41\r\n";
  EXPECT_TRUE(IsWholeHistoryWork("0\r\n" + kHeader + line));
  EXPECT_TRUE(IsWholeHistoryWork("70\r\n" + line + line));
  for (const std::string& bytes : std::vector<std::string>{
           "", "70\r\n", "70\r\n" + line.substr(0, 20), "x\r\n" + line,
           "70" + line, "70\r\n" + line + "junk\r\n"})
    EXPECT_FALSE(IsWholeHistoryWork(bytes)) << bytes;
}

class HistoryReading : public testing::TempCwd {};

TEST_F(HistoryReading, NamesTheFirstBadLine) {
  auto fs = MakeHostFs();
  std::vector<HistoryEntry> entries;
  EXPECT_TRUE(ReadHistory(*fs, "quorvel.dhy", &entries).ok());
  EXPECT_TRUE(entries.empty());
  const std::string line = "2026-12-19,2026-12-20,\"GMQ\",3,41\r\n";
  Write("quorvel.dhy", kHeader + line + line);
  ASSERT_TRUE(ReadHistory(*fs, "quorvel.dhy", &entries).ok());
  EXPECT_EQ(entries.size(), 2u);
  Write("quorvel.dhy", kHeader + line + "oops\r\n" + line);
  Status bad = ReadHistory(*fs, "quorvel.dhy", &entries);
  EXPECT_EQ(bad.message(), "quorvel.dhy: line 3 is not a day of a door");
}

}  // namespace
}  // namespace quorvel
