#include "stats/log_analysis.h"

#include <gtest/gtest.h>

#include "platform/screen.h"
#include "tests/temp_cwd.h"

namespace quorvel {
namespace {

using Keys = std::vector<std::string>;

class LogAnalysisTest : public testing::TempCwd {
 protected:
  std::vector<DoorUse> Analyze(const std::string& log, const Keys& keys) {
    Write("sysop.log", log);
    auto fs = MakeHostFs();
    std::vector<DoorUse> uses;
    EXPECT_TRUE(AnalyzeLog(*fs, screen_, "sysop.log", keys, &uses).ok());
    return uses;
  }
  RecordingScreen screen_;
};

TEST_F(LogAnalysisTest, CountsTheWorkedExample) {
  auto uses = Analyze(
      "12:01 caller ran Quiz\r\nx (spent 01:02:03)\r\n12:40 caller logged "
      "off\r\n",
      {"QUIZ", "WORD"});
  EXPECT_EQ(uses[0].uses, 1);
  EXPECT_EQ(uses[0].time, 10203);
  EXPECT_EQ(uses[1].uses, 0);
  EXPECT_EQ(uses[1].time, 0);
  EXPECT_EQ(screen_.output(), "\xFE analyzing sysop log file done\n");
}

TEST_F(LogAnalysisTest, EachMatchingDoorTakesTheNextLineAsItsFollowUp) {
  auto uses = Analyze(
      "ran tw2\r\n(Spent 00:00:10)\r\n(Spent 00:00:20)\r\nran TW\r\n"
      "(spent 00:01:00)\r\n",
      {"TW", "TW2"});
  EXPECT_EQ(uses[0].uses, 2);
  EXPECT_EQ(uses[0].time, 10 + 100);
  EXPECT_EQ(uses[1].uses, 1);
  EXPECT_EQ(uses[1].time, 20);
}

TEST_F(LogAnalysisTest, FollowUpLinesAreNeverTestedThemselves) {
  auto uses = Analyze("ran A\r\nran B (spent 00:00:05)\r\n", {"A", "B"});
  EXPECT_EQ(uses[0].uses, 1);
  EXPECT_EQ(uses[0].time, 5);
  EXPECT_EQ(uses[1].uses, 0);
}

TEST_F(LogAnalysisTest, EmptyKeyMatchesEveryNonEmptyTestedLine) {
  auto uses = Analyze("one\r\n\r\n\r\ntwo\r\n", {""});
  // "one" takes the first empty line; the second empty line matches nothing.
  EXPECT_EQ(uses[0].uses, 2);
}

TEST_F(LogAnalysisTest, LastLineNamingADoorCountsWithoutTime) {
  auto uses = Analyze("ran A\r\n(spent 00:00:05)\r\nran A", {"A"});
  EXPECT_EQ(uses[0].uses, 2);
  EXPECT_EQ(uses[0].time, 5);
}

TEST_F(LogAnalysisTest, LogStartingWithEofCountsNothing) {
  auto uses = Analyze(
      "\x1A"
      "ran A\r\n(spent 00:00:05)\r\n",
      {"A"});
  EXPECT_EQ(uses[0].uses, 0);
  EXPECT_EQ(screen_.output(), "\xFE analyzing sysop log file done\n");
}

TEST_F(LogAnalysisTest, HighBytesMatchOnlyExactly) {
  auto uses =
      Analyze("ran \x82t\xE9\r\n\r\nran \x82T\xE9\r\n\r\n", {"\x82t\xE9"});
  EXPECT_EQ(uses[0].uses, 2);
  uses = Analyze("ran \x90T\r\n\r\n", {"\x82T"});
  EXPECT_EQ(uses[0].uses, 0);
}

TEST(TimeValue, ComesFromTheEightCharactersAfterSpent) {
  struct Case {
    const char* follow_up;
    int32_t value;
  };
  const Case cases[] = {
      {"x (spent 01:02:03)", 10203},
      {"(SPENT 00:12:30)", 1230},
      {"(SPENT 00:00:30)", 30},
      {"ABCDEF12:34:56", 123456},  // no "(SPENT": positions 7 to 14
      {"ABCDEF 1: 2: 3", 123},     // spaces inside are skipped
      {"(spent", 0},               // ends before the field
      {"(spent 00:0", 0},          // "000" then nothing
      {"(spent 12:3", 123},
      {"(spent -0:00:05", -5},
      {"(spent 1.:50:00", 2},  // "1.5000" rounds half to even
      {"(spent 2.:50:00", 2},
      {"(spent 9E:99:99", 2147483647},  // saturates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.follow_up);
    EXPECT_EQ(AddTimeValue(0, c.follow_up), c.value);
  }
  EXPECT_EQ(AddTimeValue(2147483600, "(spent 00:01:00)"), 2147483647);
}

TEST(Progress, IsRoundedHalfToEvenAndCapped) {
  EXPECT_EQ(ProgressPercent(2400, 2500), 96);
  EXPECT_EQ(ProgressPercent(1, 200), 0);  // 0.5
  EXPECT_EQ(ProgressPercent(3, 200), 2);  // 1.5
  EXPECT_EQ(ProgressPercent(5, 8), 62);   // 62.5
  // Lengths beyond 2 GiB and beyond what a 64-bit product could hold.
  EXPECT_EQ(ProgressPercent(int64_t(3) << 31, int64_t(4) << 31), 75);
  EXPECT_EQ(ProgressPercent(INT64_MAX / 2, INT64_MAX), 50);
  EXPECT_EQ(ProgressPercent(100, 1), 999);
}

TEST_F(LogAnalysisTest, ProgressRowShowsEachNewPercentageLive) {
  std::string log;
  for (int i = 0; i < 50; ++i) log += std::string(48, 'x') + "\r\n";
  Write("sysop.log", log);
  auto fs = MakeHostFs();
  std::vector<DoorUse> uses;
  struct Spy : Screen {
    void Write(std::string_view text) override {
      writes += std::string(text) + "|";
    }
    void WriteLine(std::string_view text) override {
      writes += std::string(text) + "\n";
    }
    void MoveToColumn(int column) override {
      writes += "@" + std::to_string(column);
    }
    void FinishRow() override {}
    std::string writes;
  } spy;
  ASSERT_TRUE(AnalyzeLog(*fs, spy, "sysop.log", {"NOPE"}, &uses).ok());
  EXPECT_EQ(spy.writes.substr(0, 39),
            "\xFE analyzing sysop log file |@28  2%|@28");
  // The last percentage shown is 96; "done" then takes its place.
  EXPECT_NE(spy.writes.find("@28 96%|@28done\n"), std::string::npos);
}

}  // namespace
}  // namespace quorvel
