// What the operator is told about leftovers, backups and dates: work files
// left by a stopped run are removed by the next one and never block it, an
// empty or missing old door list keeps an older backup, and a run a moment
// before midnight still belongs to its own day.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "stats/program.h"
#include "tests/e2e_support.h"
#include "tests/fixed_clock.h"
#include "tests/menu_bytes.h"

namespace quorvel::testing {
namespace {

const char kToday[] = "2026-12-20 10:00:00";
const char kLog[] =
    "09:00 Sue ran GMQ\r\n(Spent 00:19:15)\r\n"
    "09:30 Bob ran WH\r\n(Spent 00:05:30)\r\n";
const char kList[] = "GMQ * Galaxy Mail Quiz\r\nWH * Word Hunt\r\n";
const std::string kStored = Slot("GMQ", 5, 50) + Slot("WH", 7, 70);
// The stored totals with the day of kLog rolled in: 1915 / 60 gives 32
// minutes, 530 / 60 gives 9.
const std::string kRolledUp = Slot("GMQ", 6, 82) + Slot("WH", 8, 79);
const std::string kKeptBackup =
    ToCp437("■ the replaced quorvel.lst is kept as quorvel.bak\n");

class Promise : public BbsDir {
 protected:
  void SetUp() override {
    BbsDir::SetUp();
    WriteConfig("menus\\", "");
    Write("sysop.log", kLog);
    Write("quorvel.lst", kList);
    Write("quorvel.dax", kStored);
    Write("quorvel.dmf", "12-19-2026\r\n");
    Write("menus/MAIN.MNU",
          MenuFileBytes(MenuRecord("Galaxy Mail Quiz", "DX", "GMQ")));
    std::filesystem::create_directory(Path("text"));
  }
};

struct Leftover {
  const char* what;
  std::vector<std::string> planted;  // relative to the BBS directory
  bool setup;                        // a qvset run, else a quorvel run
  bool same_day = false;             // the marker names the day of the run
};

void PrintTo(const Leftover& c, std::ostream* out) { *out << c.what; }

class Leftovers : public Promise,
                  public ::testing::WithParamInterface<Leftover> {};

// Whatever work files a stopped run left, the next run completes as if they
// were not there and leaves none of them.
TEST_P(Leftovers, AreRemovedByTheNextRunAndNeverBlockIt) {
  const Leftover& c = GetParam();
  for (const std::string& name : c.planted)
    Write(name, "left by a stopped run\r\n");
  if (c.same_day) Write("quorvel.dmf", "12-20-2026\r\n");
  RunResult run = c.setup ? Run(QVSET_BIN, {}, kToday)
                          : RunQuorvel({"text\\out.txt"}, kToday);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  for (const std::string& name : c.planted) EXPECT_FALSE(Exists(name)) << name;
  if (c.setup) {
    EXPECT_EQ(Read("quorvel.lst"), "GMQ * Galaxy Mail Quiz\r\n");
    EXPECT_EQ(Read("quorvel.bak"), kList);
  } else {
    // The day is counted once: the stopped run's totals were never put in
    // place, so its work files are discarded.
    EXPECT_EQ(Read("quorvel.dax"), c.same_day ? kStored : kRolledUp);
    EXPECT_EQ(Read("quorvel.dmf"), "12-20-2026\r\n");
    EXPECT_NE(Contents("text/OUT.TXT").find("Galaxy Mail Quiz"),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    StoppedRuns, Leftovers,
    ::testing::Values(
        Leftover{
            "report work file beside the report", {"text/quorvel.rpw"}, false},
        Leftover{"totals work file", {"quorvel.tmp"}, false},
        Leftover{"totals and marker work files",
                 {"quorvel.tmp", "quorvel.dmt"},
                 false},
        Leftover{"every work file of quorvel",
                 {"quorvel.tmp", "quorvel.dmt", "text/quorvel.rpw"},
                 false},
        // A same-day run writes no totals, so only the recovery clears them.
        Leftover{"totals and marker work files on the same day",
                 {"quorvel.tmp", "quorvel.dmt"},
                 false,
                 true},
        Leftover{"every work file of quorvel on the same day",
                 {"quorvel.tmp", "quorvel.dmt", "text/quorvel.rpw"},
                 false,
                 true},
        Leftover{"list work file", {"quorvel.lsw"}, true},
        Leftover{"backup work file", {"quorvel.bkw"}, true},
        Leftover{
            "both work files of qvset", {"quorvel.lsw", "quorvel.bkw"}, true}),
    [](const ::testing::TestParamInfo<Leftover>& param_info) {
      std::string name;
      for (const char* p = param_info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// An old list that is empty or missing holds no edits to keep: the backup
// of an earlier run stays as it is, and nothing is said about one.
TEST_F(Promise, EmptyOrMissingOldListLeavesAnOlderBackupAlone) {
  for (bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty old list" : "no old list");
    std::filesystem::remove(Path("quorvel.lst"));
    if (empty) Write("quorvel.lst", "");
    Write("quorvel.bak", "an older backup\r\n");
    RunResult run = Run(QVSET_BIN, {});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(Read("quorvel.lst"), "GMQ * Galaxy Mail Quiz\r\n");
    EXPECT_EQ(Read("quorvel.bak"), "an older backup\r\n");
    EXPECT_EQ(run.output.find(kKeptBackup), std::string::npos) << run.output;
    EXPECT_FALSE(Exists("quorvel.bkw"));
  }
}

// Today is the clock's reading cut to the second: at 23:59:59.7 it is still
// that day, so the day marker names it and the day is rolled up once.
TEST_F(Promise, RunJustBeforeMidnightBelongsToItsOwnDay) {
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  auto fs = MakeHostFs();
  FixedClock clock(FixedClock::Parse("2026-12-20 23:59:59"), 700000);
  RecordingScreen screen;
  int code = RunStats(" out.txt", StatsEnv{fs.get(), &screen, &clock});
  std::filesystem::current_path(old);
  EXPECT_EQ(code, 0) << screen.output();
  EXPECT_EQ(Read("quorvel.dmf"), "12-20-2026\r\n");
  EXPECT_EQ(Read("quorvel.dax"), kRolledUp);
}

}  // namespace
}  // namespace quorvel::testing
