// quorvel run end to end in temporary BBS directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/dos_fs.h"
#include "platform/host.h"
#include "platform/subprocess.h"
#include "stats/log_rollup.h"
#include "tests/e2e_support.h"

namespace quorvel::testing {
namespace {

const char kBanner[] =
    "\nQuorvel 1.01 Telegard 3.00+ Door Statistics\nby the Quorvel team\n\n";
const char kToday[] = "2026-12-20 10:00:00";
const char kTodayText[] = "12-20-2026";
const char kTomorrow[] = "2026-12-21 10:00:00";

class QuorvelRun : public BbsDir {
 protected:
  void SetUp() override {
    BbsDir::SetUp();
    WriteConfig("", "LOGS/");
    Write("LOGS/sysop.log",
          "09:00 Sue ran Galaxy Quiz (GMQ)\r\n(Spent 00:19:15)\r\n"
          "09:30 Bob ran GMQ\r\n(Spent 00:19:30)\r\n"
          "10:00 Ann ran gmq\r\n(spent 00:19:30)\r\n"
          "10:30 Ann logged off\r\n");
    Write("quorvel.lst", "GMQ * Galaxy Mail Quiz\r\nWH * Word Hunt\r\n");
  }
};

TEST_F(QuorvelRun, WorkedExampleRollsUpOnANewDay) {
  Write("quorvel.dax", Slot("GMQ", 120, 4310) + Slot("WH", 7, 55));
  Write("quorvel.dmf", "03-13-1997\r\n");
  Write("quorvel.rup", RollUpRecordBytes({}));
  RunResult run = RunQuorvel({"out.txt"}, "1997-03-14 21:05:09");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, std::string(kBanner) +
                            "\xFE doors list\n"
                            "\xFE analyzing sysop log file done\n"
                            "\xFE copying to output file OUT.TXT\n"
                            "\xFE rolled up LOGS/sysop.log to byte 147\n"
                            "\xFE complete\n");
  EXPECT_EQ(Read("OUT.TXT"),
            ToCp437("┌─────────────────────────────────────────────────────────"
                    "────────────────────┐\r\n"
                    "│ ■ Telegard Door Usage 03-14-1997 @ 21:05:09            "
                    "[Totals ........... ]│\r\n"
                    "│ ■ Door Name                        ■ Usage ■ Minutes  "
                    "■[Usage       Minutes]│\r\n"
                    "├────────────────────────────────────┬───────┬──────────┬─"
                    "────────────────────┤\r\n"
                    "│ Galaxy Mail Quiz                   │ 3     │ 96       │ "
                    "123       4406      │\r\n"
                    "│ Word Hunt                          │ 0     │ 0        │ "
                    "7         55        │\r\n"
                    "├────────────────────────────────────┴───────┴──────────┴─"
                    "────────────────────┤\r\n"
                    "│ ■ 2                                  3       96         "
                    "130       4461      │\r\n"
                    "└─────────────────────────────────────────────────────────"
                    "────────────────────┘\r\n"));
  EXPECT_EQ(Read("quorvel.dax"), Slot("GMQ", 123, 4406) + Slot("WH", 7, 55));
  EXPECT_EQ(Read("quorvel.dmf"), "03-14-1997\r\n");
  EXPECT_FALSE(Exists("quorvel.tmp"));
  EXPECT_FALSE(Exists("quorvel.dmt"));
}

TEST_F(QuorvelRun, FirstRunThenSameDayThenNewDay) {
  RunResult first = RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(first.output, std::string(kBanner) +
                              "\xFE doors list\n"
                              "\xFE Initializing for first run\n"
                              "\xFE analyzing sysop log file done\n"
                              "\xFE copying to output file OUT.TXT\n"
                              "\xFE complete\n");
  std::string zeros = Slot("GMQ", 0, 0) + Slot("WH", 0, 0);
  EXPECT_EQ(Read("quorvel.dax"), zeros);
  EXPECT_EQ(Read("quorvel.dmf"), std::string(kTodayText) + "\r\n");

  // The same day: the report shows the log, nothing is stored.
  RunResult again = RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(Read("quorvel.dax"), zeros);
  EXPECT_NE(
      Contents("OUT.TXT").find("\xB3 3     \xB3 96       \xB3 3         96"),
      std::string::npos);

  // The next day rolls the log's figures up once; a rerun over the same,
  // unrotated log shows them stored and nothing new for the day.
  RunQuorvel({"out.txt"}, kTomorrow);
  EXPECT_EQ(Read("quorvel.dax"), Slot("GMQ", 3, 96) + Slot("WH", 0, 0));
  RunQuorvel({"out.txt"}, kTomorrow);
  EXPECT_EQ(Read("quorvel.dax"), Slot("GMQ", 3, 96) + Slot("WH", 0, 0));
  EXPECT_NE(
      Contents("OUT.TXT").find("\xB3 0     \xB3 0        \xB3 3         96"),
      std::string::npos)
      << Contents("OUT.TXT");
  EXPECT_EQ(Read("quorvel.dmf"), "12-21-2026\r\n");
}

TEST_F(QuorvelRun, ListChangesReconcileTheTotals) {
  Write("quorvel.dax",
        Slot("OLD", 1, 1) + Slot("wh", 7, 55) + Slot("GMQ", 9, 99));
  Write("quorvel.dmf", std::string(kTodayText) + "\r\n");
  Write("quorvel.lst", "WH * Word Hunt\r\nNEW * New door\r\nGMQ * Quiz\r\n");
  RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(Read("quorvel.dax"),
            Slot("wh", 7, 55) + Slot("NEW", 0, 0) + Slot("GMQ", 9, 99));
}

// A clock set back does not count a day again: runs dated 19, 20, 19 and
// 20 December roll up one day, and the run dated before the marker says so.
TEST_F(QuorvelRun, ClockSetBackCountsNoDayTwice) {
  RunQuorvel({"out.txt"}, "2026-12-19 10:00:00");
  RunQuorvel({"out.txt"}, "2026-12-20 10:00:00");
  const std::string once = Slot("GMQ", 3, 96) + Slot("WH", 0, 0);
  EXPECT_EQ(Read("quorvel.dax"), once);
  RunResult back = RunQuorvel({"out.txt"}, "2026-12-19 10:00:00");
  EXPECT_EQ(back.exit_code, 0);
  EXPECT_NE(back.output.find(
                "\xFE warning: today, 12-19-2026, comes before the day "
                "marker's 12-20-2026, so nothing is rolled up; if the clock "
                "was once set ahead, delete quorvel.dmf and the next run "
                "starts a new day\n"),
            std::string::npos)
      << back.output;
  EXPECT_EQ(Read("quorvel.dmf"), "12-20-2026\r\n");
  RunQuorvel({"out.txt"}, "2026-12-20 10:00:00");
  EXPECT_EQ(Read("quorvel.dax"), once);
}

// Dates are compared as dates; a marker that is no date still means a new
// day, as any other difference does.
TEST_F(QuorvelRun, MarkerIsComparedAsADate) {
  const struct {
    const char* marker;
    bool rolls_up;
  } cases[] = {
      {"12-21-2026\r\n", false}, {"01-01-2027\r\n", false},
      {"12-31-2025\r\n", true},  {"12-19-2026\r\n", true},
      {"8-6-1996\r\n", true},    {"12-20-2026 \r\n", true},
      {"13-01-2026\r\n", true},  {"not a date\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    Write("quorvel.dax", Slot("GMQ", 1, 1) + Slot("WH", 0, 0));
    Write("quorvel.dmf", c.marker);
    Write("quorvel.rup", RollUpRecordBytes({}));
    RunQuorvel({"out.txt"}, kToday);
    EXPECT_EQ(Read("quorvel.dax"), c.rolls_up
                                       ? Slot("GMQ", 4, 97) + Slot("WH", 0, 0)
                                       : Slot("GMQ", 1, 1) + Slot("WH", 0, 0));
    EXPECT_EQ(Read("quorvel.dmf"),
              c.rolls_up ? std::string(kTodayText) + "\r\n" : c.marker);
  }
}

TEST_F(QuorvelRun, MissingMarkerWithTotalsIsANewDay) {
  Write("quorvel.dax", Slot("GMQ", 1, 1) + Slot("WH", 0, 0));
  RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(Read("quorvel.dax"), Slot("GMQ", 4, 97) + Slot("WH", 0, 0));
  EXPECT_EQ(Read("quorvel.dmf"), std::string(kTodayText) + "\r\n");
}

// A stopped commit leaves the day marker's work file alone once the totals
// are in place: a whole marker there (a calendar date and CR LF) is put in
// place; anything else is no marker and goes, and the marker in place
// stays. Either way the day the totals hold is not rolled up again.
TEST_F(QuorvelRun, LeftoverMarkerIsPutInPlaceOnlyWhenWhole) {
  const std::string today = std::string(kTodayText) + "\r\n";
  const struct {
    const char* what;
    std::string leftover;  // quorvel.dmt
    std::string marker;    // quorvel.dmf before the run
    std::string when;      // the run's time
    std::string marker_after;
  } cases[] = {
      {"empty", "", today, kToday, today},
      {"garbage", "\x1a\xFFnot a date\r\n", today, kToday, today},
      {"31 April", "04-31-2026\r\n", today, kToday, today},
      {"29 February of a common year", "02-29-2026\r\n", today, kToday, today},
      {"date without its line end", kTodayText, today, kToday, today},
      {"date and more", today + "12-19-2026\r\n", today, kToday, today},
      {"whole, the marker in place a day behind", today, "12-19-2026\r\n",
       kToday, today},
      {"whole, 29 February of a leap year", "02-29-2024\r\n", "02-28-2024\r\n",
       "2024-02-29 10:00:00", "02-29-2024\r\n"},
  };
  // The day the log holds is in the totals already.
  const std::string totals = Slot("GMQ", 3, 96) + Slot("WH", 0, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write("quorvel.dax", totals);
    Write("quorvel.dmf", c.marker);
    Write("quorvel.dmt", c.leftover);
    EXPECT_EQ(RunQuorvel({"out.txt"}, c.when).exit_code, 0);
    EXPECT_EQ(Read("quorvel.dax"), totals);
    EXPECT_EQ(Read("quorvel.dmf"), c.marker_after);
    EXPECT_FALSE(Exists("quorvel.dmt"));
    EXPECT_FALSE(Exists("quorvel.tmp"));
  }
}

// Figures stop at the limits of a long, and each door with a figure there
// gets one warning line, however often it is hit; a door one short of the
// limit gets none. A column sum that reaches the limit gets a line of its
// own. The cells keep their widths, so two ten-digit figures meet.
TEST_F(QuorvelRun, FiguresAtTheirLimitAreNamedOncePerDoor) {
  // A blank first line: each door stands a line below its number.
  Write("quorvel.lst",
        "\r\nBELOW * One short\r\nATCAP * At the cap\r\nOVER * Past the "
        "cap\r\nTOTAL * Totals at the cap\r\n");
  // "21:47:E6" reads as 2147E6, that is 2147000000; OVER's time stops at
  // the limit and then falls back by 99999.
  Write("LOGS/sysop.log",
        "ran BELOW\r\n(Spent 21:47:E6)\r\nran BELOW\r\n(Spent 48:36:46)\r\n"
        "ran ATCAP\r\n(Spent 21:47:E6)\r\nran ATCAP\r\n(Spent 48:36:47)\r\n"
        "ran OVER\r\n(Spent 21:47:E6)\r\nran OVER\r\n(Spent 99:99:99)\r\n"
        "ran OVER\r\n(Spent 99:99:99)\r\nran OVER\r\n(Spent -9:99:99)\r\n"
        "ran TOTAL\r\n(Spent 00:00:01)\r\n");
  // BELOW's new totals come to 2147483646: 2147483644 + 2 uses, and
  // 2111692252 + 35791394 minutes (its time of 2147483646 / 60).
  Write("quorvel.dax", Slot("BELOW", 2147483644, 2111692252) +
                           Slot("ATCAP", 0, 0) + Slot("OVER", 0, 0) +
                           Slot("TOTAL", 2147483646, 2147483647));
  Write("quorvel.dmf", std::string(kTodayText) + "\r\n");
  Write("quorvel.rup", RollUpRecordBytes({}));
  RunResult run = RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(run.exit_code, 0);
  const std::string limit = " reached their limit and stop at 2147483647\n";
  // A day's time value at its limit shows as its minutes, 2147483647 / 60.
  const std::string time_limit = " reached their limit and stop at 35791394\n";
  EXPECT_EQ(run.output,
            std::string(kBanner) +
                "\xFE doors list\n"
                "\xFE analyzing sysop log file done\n"
                "\xFE copying to output file OUT.TXT\n"
                "\xFE warning: the figures of door ATCAP (line 3 of "
                "quorvel.lst)" +
                time_limit +
                "\xFE warning: the figures of door OVER (line 4 of "
                "quorvel.lst)" +
                time_limit +
                "\xFE warning: the figures of door TOTAL (line 5 of "
                "quorvel.lst)" +
                limit +
                "\xFE warning: the sum of the Totals Usage column reached its "
                "limit and stops at 2147483647\n"
                "\xFE warning: the sum of the Totals Minutes column reached "
                "its limit and stops at 2147483647\n"
                "\xFE complete\n");
  const std::string report = Contents("OUT.TXT");
  for (const char* row : {
           "\xB3 One short                          \xB3 2     \xB3 35791394 "
           "\xB3 21474836462147483646\xB3",
           "\xB3 At the cap                         \xB3 2     \xB3 35791394 "
           "\xB3 2         35791394  \xB3",
           "\xB3 Past the cap                       \xB3 4     \xB3 35789727 "
           "\xB3 4         35789727  \xB3",
           "\xB3 Totals at the cap                  \xB3 1     \xB3 0        "
           "\xB3 21474836472147483647\xB3",
           "\xB3 \xFE 4                                  9       107372515  "
           "21474836472147483647\xB3",
       })
    EXPECT_NE(report.find(std::string(row) + "\r\n"), std::string::npos) << row;
}

struct EndingCase {
  const char* what;
  std::vector<std::string> args;
  // Changes made to the standard directory before the run.
  std::function<void(const std::filesystem::path&)> arrange;
  std::string last_line;
  int exit_code;
};

void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.what; }

class QuorvelEnding : public QuorvelRun,
                      public ::testing::WithParamInterface<EndingCase> {};

void Put(const std::filesystem::path& dir, const std::string& name,
         const std::string& bytes) {
  std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
}

// Each ending leaves every file as it was: an empty file that a check finds
// is left too, since the BBS may be about to write it.
TEST_P(QuorvelEnding, WritesItsLineAndTouchesNothingElse) {
  const EndingCase& c = GetParam();
  if (ThisHost() == HostKind::kWindows && c.what == std::string("spaces only"))
    GTEST_SKIP() << "Windows hands the tail over raw: a word of spaces "
                    "arrives in its quotes";
  if (c.arrange) c.arrange(dir_);
  Write("quorvel.dax", Slot("GMQ", 1, 1) + Slot("WH", 2, 2));
  Write("quorvel.dmf", "12-19-2026\r\n");
  auto before = Snapshot();
  RunResult run = RunQuorvel(c.args);  // a real process, on the real clock
  EXPECT_EQ(run.exit_code, c.exit_code);
  ASSERT_GE(run.output.size(), c.last_line.size() + 1);
  EXPECT_EQ(run.output.substr(run.output.size() - c.last_line.size() - 1),
            c.last_line + "\n");
  EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, QuorvelEnding,
    ::testing::Values(
        EndingCase{"no argument",
                   {},
                   nullptr,
                   "syntax: QUORVEL <outputfilename>\n    ie. QUORVEL "
                   "c:\\telegard\\text\\logon.msg",
                   2},
        EndingCase{"spaces only",
                   {"  "},
                   nullptr,
                   "    ie. QUORVEL c:\\telegard\\text\\logon.msg",
                   2},
        EndingCase{"config missing",
                   {"out.txt"},
                   [](const std::filesystem::path& d) {
                     std::filesystem::remove(d / "config.tg");
                   },
                   "quorvel !(fatal-02): config.tg is 0 length",
                   2},
        EndingCase{
            "config empty",
            {"out.txt"},
            [](const std::filesystem::path& d) { Put(d, "config.tg", ""); },
            "quorvel !(fatal-02): config.tg is 0 length",
            2},
        EndingCase{"config short",
                   {"out.txt"},
                   [](const std::filesystem::path& d) {
                     Put(d, "config.tg", std::string(322, '\0'));
                   },
                   "quorvel !(fatal-007) : config.tg is too short",
                   1},
        EndingCase{"log empty",
                   {"out.txt"},
                   [](const std::filesystem::path& d) {
                     Put(d, "LOGS/sysop.log", "");
                   },
                   "quorvel !(fatal-003) : LOGS/sysop.log is 0 length",
                   2},
        EndingCase{"log directory missing",
                   {"out.txt"},
                   [](const std::filesystem::path& d) {
                     std::filesystem::remove_all(d / "LOGS");
                   },
                   "quorvel !(fatal-003) : LOGS/sysop.log is 0 length",
                   2},
        EndingCase{"empty log directory and no log here",
                   {"out.txt"},
                   [](const std::filesystem::path& d) {
                     std::string config(400, '\0');
                     Put(d, "config.tg", config);
                   },
                   "quorvel !(fatal-003) : sysop.log is 0 length",
                   2},
        EndingCase{
            "door list missing",
            {"out.txt"},
            [](const std::filesystem::path& d) {
              std::filesystem::remove(d / "quorvel.lst");
            },
            "quorvel !(fatal-004) : quorvel.Lst support file is 0 length",
            2},
        EndingCase{"door key too long",
                   {"out.txt"},
                   [](const std::filesystem::path& d) {
                     Put(d, "quorvel.lst",
                         "OK * a\r\n\r\n12345678901234567890 * b\r\n");
                   },
                   "quorvel !(fatal-005) : door key longer than 19 characters "
                   "on line 3 of quorvel.lst",
                   1},
        EndingCase{"report directory missing",
                   {"nodir/out.txt"},
                   nullptr,
                   "quorvel !(fatal-008) : create NODIR/OUT.TXT: No such file "
                   "or directory",
                   1}),
    [](const ::testing::TestParamInfo<EndingCase>& param_info) {
      std::string name;
      for (const char* p = param_info.param.what; *p; ++p)
        name += std::isalnum(*p) ? *p : '_';
      return name;
    });

TEST_F(QuorvelRun, DamagedTotalsStopBeforeAnyFileChanges) {
  Write("quorvel.dax",
        Slot("GMQ", 1, 1) + std::string("\x1D\x00", 2) + std::string(28, ' '));
  Write("quorvel.dmf", "12-19-2026\r\n");
  auto before = Snapshot();
  Write("quorvel.tmp", "left by a crash");  // uncommitted, so discarded
  RunResult run = RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find(
                "quorvel !(fatal-006) : quorvel.dax is damaged at record 2\n"),
            std::string::npos);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(QuorvelRun, SecondRunWaitsForTheFirst) {
  std::unique_ptr<DirectoryLock> lock;
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  ASSERT_TRUE(MakeHostFs()->LockCurrentDirectory(&lock).ok());
  std::filesystem::current_path(before);
  // While the directory is held, the run does not get past its lock.
  SubprocessResult held =
      RunSubprocess(CommandLine(QUORVEL_BIN, {"out.txt"}), dir_.string(), {},
                    {.timeout_seconds = 2});
  EXPECT_EQ(held.exit_code, kTimedOut);
  EXPECT_FALSE(Exists("OUT.TXT"));
  EXPECT_FALSE(Exists("quorvel.dax"));
  lock.reset();
  EXPECT_EQ(RunQuorvel({"out.txt"}, kToday).exit_code, 0);
  EXPECT_TRUE(Exists("OUT.TXT"));
}

TEST_F(QuorvelRun, RunCompletesWhenNobodyReadsItsScreen) {
  Write("quorvel.dax", Slot("GMQ", 1, 1) + Slot("WH", 0, 0));
  Write("quorvel.dmf", "12-19-2026\r\n");
  // Every write to the screen meets a closed pipe.
  SubprocessResult run =
      RunSubprocess(CommandLine(QUORVEL_BIN, {"out.txt"}), dir_.string(), {},
                    {.output_closed = true});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Read("quorvel.dax"), Slot("GMQ", 4, 97) + Slot("WH", 0, 0));
}

}  // namespace
}  // namespace quorvel::testing
