// quorvel run end to end in temporary BBS directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/dos_fs.h"
#include "platform/host.h"
#include "platform/subprocess.h"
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
  RunResult run = RunQuorvel({"out.txt"}, "1997-03-14 21:05:09");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, std::string(kBanner) +
                            "\xFE doors list\n"
                            "\xFE analyzing sysop log file done\n"
                            "\xFE copying to output file OUT.TXT\n"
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

  // The next day rolls the log's figures up once; a rerun shows them stored.
  RunQuorvel({"out.txt"}, kTomorrow);
  EXPECT_EQ(Read("quorvel.dax"), Slot("GMQ", 3, 96) + Slot("WH", 0, 0));
  RunQuorvel({"out.txt"}, kTomorrow);
  EXPECT_EQ(Read("quorvel.dax"), Slot("GMQ", 3, 96) + Slot("WH", 0, 0));
  EXPECT_NE(
      Contents("OUT.TXT").find("\xB3 3     \xB3 96       \xB3 6         192"),
      std::string::npos);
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
