/*
 * Checks the usage report from its arithmetic and layout up to the files and warnings that a whole
 * run leaves behind. The first tests feed literal figures through MakeRow and ReportLines and
 * compare the resulting bytes, with no file or clock involved. The later ones call
 * WriteUsageReport from a fixture, with a clock that stands still and a screen that records its
 * output, then read the files back. Expected tables are either typed as box characters and
 * converted by ToCp437 or spelled out as code page 437 bytes.
 */
#include "stats/usage_report.h"

#include <gtest/gtest.h>

#include "stats/door_totals.h"
#include "tests/e2e_support.h"
#include "tests/temp_cwd.h"

namespace quorvel {
namespace {

using testing::ToCp437;

// The report of two doors on 14 March 1997 at 21:05:09, written readably.
const char kWorkedExample[] =
    "┌─────────────────────────────────────────────────────────────────────────"
    "────┐\n"
    "│ ■ Telegard Door Usage 03-14-1997 @ 21:05:09            [Totals "
    "........... ]│\n"
    "│ ■ Door Name                        ■ Usage ■ Minutes  ■[Usage       "
    "Minutes]│\n"
    "├────────────────────────────────────┬───────┬──────────┬─────────────────"
    "────┤\n"
    "│ Galaxy Mail Quiz                   │ 3     │ 96       │ 123       4406  "
    "    │\n"
    "│ Word Hunt                          │ 0     │ 0        │ 7         55    "
    "    │\n"
    "├────────────────────────────────────┴───────┴──────────┴─────────────────"
    "────┤\n"
    "│ ■ 2                                  3       96         130       4461  "
    "    │\n"
    "└─────────────────────────────────────────────────────────────────────────"
    "────┘\n";

// Puts the end after every line, the last included, which is why the expected text also closes
// with a newline.
std::string Joined(const std::vector<std::string>& lines, const char* end) {
  std::string out;
  for (const std::string& line : lines) out += line + end;
  return out;
}

// Traces the arithmetic as well as the layout: 5775 seconds are 96.25 minutes, shown as 96, so GMQ
// goes from 120 and 4310 to 123 and 4406. The totals row then adds Word Hunt's 7 and 55 to give
// 130 and 4461.
TEST(ReportLines, LayOutTheWorkedExample) {
  std::vector<ReportRow> rows = {
      MakeRow("Galaxy Mail Quiz", {3, 5775}, {"GMQ", 120, 4310}),
      MakeRow("Word Hunt", {0, 0}, {"WH", 7, 55}),
  };
  auto lines = ReportLines(rows, "03-14-1997", "21:05:09");
  EXPECT_EQ(Joined(lines, "\n"), ToCp437(kWorkedExample));
  // The lines are in code page 437, one byte per character, so size() is the width on screen: two
  // corners and 77 between them.
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 79u);
}

TEST(DayMinutes, RoundHalfToEvenAndNeverGoBelowZero) {
  // The halves show the rounding to even: 30 / 60 = 0.5 gives 0, 90 gives 1.5 and so 2, 150 gives
  // 2.5 and also 2, 210 gives 3.5 and so 4.
  const std::pair<int32_t, int32_t> cases[] = {
      {29, 0},  {30, 0},    {90, 2},   {150, 2},
      {210, 4}, {5775, 96}, {-600, 0}, {2147483647, 35791394}};
  for (auto [time, minutes] : cases)
    EXPECT_EQ(DayMinutes(time), minutes) << time;
}

// The 38-character name is cut to 34 by MakeRow, and padding to 35 leaves one space before the
// bar. The day's usage cell is 6 wide, so 999999 just fills it.
TEST(ReportLines, CellsPadNamesCutAndWideNumbersStayWhole) {
  std::string name34(34, 'N');
  auto cut = MakeRow(name34 + "TAIL", {999999, 0}, {"K", 0, 0});
  auto wide = MakeRow("Big", {1000000, 0}, {"K", 0, 0});
  auto lines = ReportLines({cut, wide}, "01-01-2000", "00:00:00");
  // Four lines of frame, title and header come first, so door rows start at index 4.
  EXPECT_EQ(lines[4],
            "\xB3 " + name34 +
                " \xB3 999999\xB3 0        \xB3 999999    0         \xB3");
  EXPECT_EQ(lines[5],
            "\xB3 Big                                \xB3 1000000\xB3 0        "
            "\xB3 1000000   0         \xB3");
  // The seventh digit of 1000000 pushes the rest of the row one column to the right, making 80
  // instead of 79.
  EXPECT_EQ(lines[5].size(), 80u);
}

TEST(ReportLines, NoDoorsGiveTheFrameAndZeros) {
  auto lines = ReportLines({}, "01-01-2000", "00:00:00");
  // Four lines above the rows and three below them remain when there are no doors, which puts the
  // totals row at index 5.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], ToCp437("│ ■ 0                                  0       "
                              "0          0         0         │"));
}

TEST(MakeRow, FiguresSaturateInsteadOfWrapping) {
  // 600 seconds are 10 minutes, so both additions would pass 2147483647: one by 3, the other by 3
  // as well.
  auto row = MakeRow("X", {5, 600}, {"X", 2147483645, 2147483640});
  EXPECT_EQ(row.total_uses, 2147483647);
  EXPECT_EQ(row.total_minutes, 2147483647);
  auto lines = ReportLines({row, row}, "01-01-2000", "00:00:00");
  // With two door rows the totals row is at index 7. Both cumulative sums stop at the limit, and
  // ten digits fill a ten-wide cell, so the two figures touch.
  EXPECT_NE(lines[7].find("21474836472147483647"), std::string::npos);
}

// Reports second 0 plus the given microseconds, and turns any later second into midnight of the
// next 1 January. That jump fits a start time of 31 December 23:59:59; the other tests pass 0
// microseconds and so stay at second 0.
class FixedClock : public Clock {
 public:
  FixedClock(CivilTime at, int micros) : at_(at), micros_(micros) {}
  void Now(int64_t* seconds, int* micros) override {
    *seconds = 0;
    *micros = micros_;
  }
  CivilTime Local(int64_t seconds) override {
    CivilTime t = at_;
    if (seconds > 0) t = {at_.year + 1, 1, 1, 0, 0, 0};  // one second later
    return t;
  }

 private:
  CivilTime at_;
  int micros_;
};

class WriteReportTest : public testing::TempCwd {
 protected:
  // One door with 2 uses and 120 seconds on top of 10 uses and 20 minutes, so a roll-up must store
  // 12 and 22. The keys and list lines stay empty because no figure comes near a limit, and with
  // no target set the report goes to output_name.
  ReportInput Input(bool new_day) {
    ReportInput input;
    input.output_name = "OUT.TXT";
    input.display_names = {"Quiz"};
    input.uses = {{2, 120}};
    input.stored = {{"QUIZ", 10, 20}};
    input.new_day = new_day;
    input.today = "12-20-2026";
    return input;
  }
  RecordingScreen screen_;
};

TEST_F(WriteReportTest, TitleTakesOneReadingRoundedToTheSecond) {
  // 600000 microseconds is past the half second, so rounding carries into the next year. Date and
  // time must both move; separate or unrounded readings could pair the old date with the new time.
  FixedClock clock({2026, 12, 31, 23, 59, 59}, 600000);
  auto fs = MakeHostFs();
  ASSERT_TRUE(WriteUsageReport(*fs, screen_, clock, Input(false)).ok());
  std::string report = Contents("OUT.TXT");
  EXPECT_NE(report.find("Usage 01-01-2027 @ 00:00:00 "), std::string::npos);
  EXPECT_EQ(screen_.output(), "\xFE copying to output file OUT.TXT\n");
  // Seven frame lines and one door row, each 79 bytes plus CR and LF.
  EXPECT_EQ(report.size(), 8u * 81u);
}

TEST_F(WriteReportTest, NewDayRollsTheFiguresAndMovesTheMarker) {
  FixedClock clock({2026, 12, 20, 10, 0, 0}, 0);
  auto fs = MakeHostFs();
  Write("quorvel.dmf", "12-19-2026\r\n");
  // The same input without a new day comes first, to show that writing the report alone leaves the
  // totals and the marker untouched.
  ASSERT_TRUE(WriteUsageReport(*fs, screen_, clock, Input(false)).ok());
  EXPECT_FALSE(Exists("quorvel.dax"));
  EXPECT_EQ(Read("quorvel.dmf"), "12-19-2026\r\n");
  ASSERT_TRUE(WriteUsageReport(*fs, screen_, clock, Input(true)).ok());
  EXPECT_EQ(Read("quorvel.dax"), TotalsFileBytes({{"QUIZ", 12, 22}}));
  EXPECT_EQ(Read("quorvel.dmf"), "12-20-2026\r\n");
  EXPECT_FALSE(Exists("quorvel.tmp"));
  EXPECT_FALSE(Exists("quorvel.dmt"));
}

// WriteUsageReport writes the report before it calls RollUp and returns on the first error. The
// day's figures therefore stay out of the totals, and the marker keeps its old date.
TEST_F(WriteReportTest, ReportThatCannotBeWrittenRollsNothingUp) {
  FixedClock clock({2026, 12, 20, 10, 0, 0}, 0);
  auto fs = MakeHostFs();
  Write("quorvel.dmf", "12-19-2026\r\n");
  ReportInput input = Input(true);
  input.output_name = "NO/SUCH/DIR/OUT.TXT";
  Status status = WriteUsageReport(*fs, screen_, clock, input);
  EXPECT_EQ(status.message(),
            "create NO/SUCH/DIR/OUT.TXT: No such file or directory");
  EXPECT_FALSE(Exists("quorvel.dax"));
  EXPECT_EQ(Read("quorvel.dmf"), "12-19-2026\r\n");
}

// A column sum that reaches a limit of a long, either way, gets one line;
// one short of it gets none. A door at a limit is named by its key and line,
// or by its line when its key is empty.
TEST_F(WriteReportTest, LimitsReachedAreNamedOnTheScreen) {
  const std::string prefix = "\xFE warning: the ";
  // Twice 1073741823 is 2147483646, one short of the limit; one more reaches it exactly, which
  // already counts. On the negative side the sum would be -2147483649 and is held at -2147483648.
  // In the last case the stored figures stand at the limits themselves, so door lines come first
  // and column lines after them.
  const struct {
    const char* what;
    TotalsRecord first, second;
    std::string warnings;
  } cases[] = {
      {"sums one short",
       {"A", 1073741823, 1073741823},
       {"", 1073741823, 1073741823},
       ""},
      {"sums at the limit",
       {"A", 1073741823, 1073741823},
       {"", 1073741824, 1073741823},
       prefix + "sum of the Totals Usage column reached its limit and stops "
                "at 2147483647\n"},
      {"sums past the negative limit",
       {"A", -1073741824, 0},
       {"", -1073741825, 0},
       prefix + "sum of the Totals Usage column reached its limit and stops "
                "at -2147483648\n"},
      {"doors at the limits",
       {"A", 0, 2147483647},
       {"", INT32_MIN, 0},
       prefix +
           "figures of door A (line 2 of quorvel.lst) reached their "
           "limit and stop at 2147483647\n" +
           prefix +
           "figures of the door on line 4 of quorvel.lst reached "
           "their limit and stop at -2147483648\n" +
           prefix +
           "sum of the Totals Usage column reached its limit and stops at "
           "-2147483648\n" +
           prefix +
           "sum of the Totals Minutes column reached its limit and "
           "stops at 2147483647\n"},
  };
  FixedClock clock({2026, 12, 20, 10, 0, 0}, 0);
  auto fs = MakeHostFs();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReportInput input = Input(false);
    input.display_names = {"First", "Second"};
    input.keys = {c.first.key, c.second.key};
    // Line numbers that differ from the doors' positions show that the warning takes its number
    // from the list and not from the row.
    input.list_lines = {2, 4};
    // With nothing used today, the cumulative figures equal the stored ones, so the day's own
    // columns cannot add warnings.
    input.uses = {{0, 0}, {0, 0}};
    input.stored = {c.first, c.second};
    // A new screen for each case keeps the warnings of earlier cases out of the comparison.
    RecordingScreen screen;
    ASSERT_TRUE(WriteUsageReport(*fs, screen, clock, input).ok());
    EXPECT_EQ(screen.output(),
              "\xFE copying to output file OUT.TXT\n" + c.warnings);
  }
}

// A limit warning gives the figure as the report shows it: a day's time
// value at its limit shows as 35791394 minutes, and the warning says so. A
// column sum that reached its limit on the way is named even when a later
// row pulls it back below.
TEST_F(WriteReportTest, LimitWarningsGiveTheFigureAsTheReportShowsIt) {
  const std::string prefix = "\xFE warning: the ";
  // In the first case the uses, 3, differ from the recorded limit, so it is shown as minutes:
  // 2147483647 / 60 gives 35791394. In the second, the stored -5 holds the cumulative uses at
  // 2147483642, leaving just the day's column to warn. In the third, the sum reaches 2147483647 at
  // the second row and ends at 2147483642, but SumColumns keeps the first limit it met.
  const struct {
    const char* what;
    std::vector<DoorUse> uses;
    std::vector<TotalsRecord> stored;
    std::string warnings;
  } cases[] = {
      {"a day's time value at the limit",
       {{3, INT32_MAX, INT32_MAX}, {0, 0, 0}, {0, 0, 0}},
       {{"A", 0, 0}, {"B", 0, 0}, {"C", 0, 0}},
       prefix + "figures of door A (line 2 of quorvel.lst) reached their limit "
                "and stop at 35791394\n"},
      {"a day's uses at the limit",
       {{INT32_MAX, 600, INT32_MAX}, {0, 0, 0}, {0, 0, 0}},
       {{"A", -5, 0}, {"B", 0, 0}, {"C", 0, 0}},
       prefix +
           "figures of door A (line 2 of quorvel.lst) reached their limit "
           "and stop at 2147483647\n" +
           prefix +
           "sum of the Usage column reached its limit and stops at "
           "2147483647\n"},
      {"a sum at the limit, pulled back by a later row",
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       {{"A", 1073741824, 0}, {"B", 1073741823, 0}, {"C", -5, 0}},
       prefix + "sum of the Totals Usage column reached its limit and stops at "
                "2147483647\n"},
  };
  FixedClock clock({2026, 12, 20, 10, 0, 0}, 0);
  auto fs = MakeHostFs();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReportInput input = Input(false);
    // Rows are built by display name, and uses and stored are read at the same index, so every
    // case must supply three of each.
    input.display_names = {"First", "Second", "Third"};
    input.keys = {"A", "B", "C"};
    input.list_lines = {2, 4, 5};
    input.uses = c.uses;
    input.stored = c.stored;
    RecordingScreen screen;
    ASSERT_TRUE(WriteUsageReport(*fs, screen, clock, input).ok());
    EXPECT_EQ(screen.output(),
              "\xFE copying to output file OUT.TXT\n" + c.warnings);
  }
}

}  // namespace
}  // namespace quorvel
