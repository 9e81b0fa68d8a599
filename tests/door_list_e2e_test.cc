// End-to-end runs about the door list and what it keeps: a list saved with
// the wrong line ends, the totals of doors that leave the list, and the
// lines that say where a missing file was looked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "stats/log_rollup.h"
#include "tests/e2e_support.h"

namespace quorvel::testing {
namespace {

const char kBanner[] =
    "\nQuorvel 1.01 Telegard 3.00+ Door Statistics\nby the Quorvel team\n\n";
const char kToday[] = "2026-12-20 10:00:00";

// The stored figures of three doors, the middle one about to leave.
std::string StoredTotals() {
  return Slot("GMQ", 120, 4310) + Slot("WORD", 29, 510) + Slot("WH", 7, 55);
}

class DoorListRun : public BbsDir {
 protected:
  void SetUp() override {
    BbsDir::SetUp();
    WriteConfig("", "LOGS/");
    Write("LOGS/sysop.log",
          "09:00 Sue ran GMQ\r\n(Spent 00:10:00)\r\n"
          "09:30 Bob ran WORD\r\n(Spent 00:20:00)\r\n");
  }
  // The current directory as the programs show it.
  std::string Here() const {
    return std::filesystem::canonical(dir_).make_preferred().string();
  }
};

struct BrokenList {
  const char* what;
  const char* list;
  int line;
};

// Named by what it shows: printed as bytes, the struct's padding would be
// read uninitialised.
void PrintTo(const BrokenList& broken, std::ostream* os) { *os << broken.what; }

class BrokenListRun : public DoorListRun,
                      public ::testing::WithParamInterface<BrokenList> {};

// A list saved with Unix line ends would be one door and cost the totals of
// every other: the run stops at the list, before the recovery of a stopped
// run, the totals, the marker and the report, and changes no file.
TEST_P(BrokenListRun, StopsBeforeAnythingIsStored) {
  const BrokenList& c = GetParam();
  Write("quorvel.lst", c.list);
  Write("quorvel.dax", StoredTotals());
  Write("quorvel.dmf", "12-19-2026\r\n");  // a new day: a roll-up was due
  // What a stopped run left, which a run that gets on would clear away.
  Write("quorvel.tmp", Slot("GMQ", 1, 1));
  Write("quorvel.dmt", "12-18-2026\r\n");
  Write("quorvel.dbw", "a copy begun");
  Write("OUT.TXT", "the old report\r\n");
  auto before = Snapshot();
  RunResult run = RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, std::string(kBanner) + "\xFE doors list\n" +
                            "quorvel !(fatal-011) : line " +
                            std::to_string(c.line) +
                            " of quorvel.lst holds a line feed without a "
                            "carriage return; save the list with CR LF line "
                            "ends; nothing was done\n");
  EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, BrokenListRun,
    ::testing::Values(
        BrokenList{"unix_line_ends",
                   "GMQ * Galaxy Mail Quiz\nWORD * Word Game\nWH * Word "
                   "Hunt\n",
                   1},
        BrokenList{"one_line_feed_further_down",
                   "GMQ * Galaxy Mail Quiz\r\nWORD * Word Game\r\nWH * Word "
                   "Hunt\nX * x\r\n",
                   3}),
    [](const ::testing::TestParamInfo<BrokenList>& param_info) {
      return std::string(param_info.param.what);
    });

struct DropCase {
  const char* what;
  const char* marker;  // the same day stores the totals, a new day rolls up
  const char* list;
  const char* dropped;
};

void PrintTo(const DropCase& drop, std::ostream* os) { *os << drop.what; }

class DroppedTotals : public DoorListRun,
                      public ::testing::WithParamInterface<DropCase> {};

// Before the records of doors no longer listed go, their last records are
// added to quorvel.dab, beside what it kept before, and one line names them;
// the work file a stopped run left goes. With the keys back in the list, the
// next run takes them back by itself, on the same day or a new one, and the
// day every other door rolled up meanwhile stays; the day after adds to them
// as to any door.
TEST_P(DroppedTotals, AreKeptAndComeBackByThemselves) {
  const DropCase& c = GetParam();
  const bool new_day = std::string(c.marker) != "12-20-2026\r\n";
  Write("quorvel.lst", c.list);
  Write("quorvel.dax", StoredTotals());
  Write("quorvel.dmf", c.marker);
  Write("quorvel.dab", Slot("OLDER", 3, 30));
  Write("quorvel.dbw", "a copy begun");
  RunResult run = RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const std::string warning =
      std::string("\xFE warning: the totals of ") + c.dropped +
      ", no longer in quorvel.lst, are dropped and kept in quorvel.dab; put a "
      "key back in the list and its totals come back\n";
  EXPECT_NE(run.output.find("\xFE doors list\n" + warning), std::string::npos)
      << run.output;
  const bool wh_dropped = std::string(c.dropped).ends_with("WH");
  EXPECT_EQ(Read("quorvel.dab"), Slot("OLDER", 3, 30) + Slot("WORD", 29, 510) +
                                     (wh_dropped ? Slot("WH", 7, 55) : ""));
  EXPECT_FALSE(Exists("quorvel.dbw"));
  EXPECT_EQ(Contents("quorvel.dax").find(Slot("WORD", 29, 510)),
            std::string::npos);
  // GMQ as the run left it: a day of the log (one use, counted as 17
  // minutes) more on a new day.
  const std::string gmq =
      new_day ? Slot("GMQ", 121, 4327) : Slot("GMQ", 120, 4310);
  EXPECT_EQ(Contents("quorvel.dax").substr(0, 30), gmq);
  const auto after_drop = Snapshot();
  auto restore = [&] {
    for (const auto& [name, bytes] : after_drop) {
      if (bytes != "<dir>") Write(name, bytes);
    }
  };

  const std::string back = std::string("\xFE the totals of ") +
                           (wh_dropped ? "WORD and WH" : "WORD") +
                           " come back from quorvel.dab\n";
  const char* kFull = "GMQ * Quiz\r\nWORD * Word Game\r\nWH * Word Hunt\r\n";
  // The nightly rotation: a new log with the same uses, none of it rolled
  // up, and a first line of its own each time.
  int rotations = 0;
  auto rotate = [&] {
    Write("LOGS/sysop.log", "00:0" + std::to_string(++rotations) +
                                " log started\r\n09:00 Sue ran GMQ\r\n(Spent "
                                "00:10:00)\r\n09:30 Bob ran WORD\r\n(Spent "
                                "00:20:00)\r\n");
  };
  for (bool next_day : {false, true}) {
    SCOPED_TRACE(next_day ? "back on the next day" : "back on the same day");
    restore();
    Write("quorvel.lst", kFull);
    if (next_day) rotate();
    RunResult again =
        RunQuorvel({"out.txt"}, next_day ? "2026-12-21 10:00:00" : kToday);
    EXPECT_EQ(again.exit_code, 0) << again.output;
    EXPECT_NE(again.output.find(back), std::string::npos) << again.output;
    // The next day rolls up the log: GMQ once more, WORD once (33 minutes).
    EXPECT_EQ(Read("quorvel.dax"),
              next_day
                  ? Slot("GMQ", new_day ? 122 : 121, new_day ? 4344 : 4327) +
                        Slot("WORD", 30, 543) + Slot("WH", 7, 55)
                  : gmq + Slot("WORD", 29, 510) + Slot("WH", 7, 55));
    // Taken back once: a later run finds the doors in quorvel.dax.
    RunResult later =
        RunQuorvel({"out.txt"}, next_day ? "2026-12-21 11:00:00" : kToday);
    EXPECT_EQ(later.output.find("come back"), std::string::npos)
        << later.output;
    if (next_day) continue;
    rotate();
    RunResult day_after = RunQuorvel({"out.txt"}, "2026-12-21 10:00:00");
    EXPECT_EQ(day_after.exit_code, 0) << day_after.output;
    EXPECT_EQ(Read("quorvel.dax"),
              Slot("GMQ", new_day ? 122 : 121, new_day ? 4344 : 4327) +
                  Slot("WORD", 30, 543) + Slot("WH", 7, 55));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DroppedTotals,
    ::testing::Values(
        DropCase{"door_removed_same_day", "12-20-2026\r\n",
                 "GMQ * Quiz\r\nWH * Word Hunt\r\n", "WORD"},
        DropCase{"door_removed_new_day", "12-19-2026\r\n",
                 "GMQ * Quiz\r\nWH * Word Hunt\r\n", "WORD"},
        DropCase{"key_fixed_new_day", "12-19-2026\r\n",
                 "GMQ * Quiz\r\nWORDS * Word Game\r\nWHH * Word Hunt\r\n",
                 "WORD and WH"},
        DropCase{"list_cut_short_same_day", "12-20-2026\r\n", "GMQ * Quiz\r\n",
                 "WORD and WH"}),
    [](const ::testing::TestParamInfo<DropCase>& param_info) {
      return std::string(param_info.param.what);
    });

// A run that drops nothing (a door added, the list reordered, a key in
// another case) leaves the copy of an earlier drop alone.
TEST_F(DoorListRun, RunThatDropsNothingLeavesTheCopyAlone) {
  for (const char* marker : {"12-20-2026\r\n", "12-19-2026\r\n"}) {
    SCOPED_TRACE(marker);
    Write("quorvel.lst",
          "wh * Word Hunt\r\nNEW * New\r\nGMQ * Quiz\r\nWORD * Word\r\n");
    Write("quorvel.dax", StoredTotals());
    Write("quorvel.dmf", marker);
    Write("quorvel.dab", "an older copy");
    Write("quorvel.dbw", "a copy begun");
    Write("quorvel.rup", RollUpRecordBytes({}));
    RunResult run = RunQuorvel({"out.txt"}, kToday);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
    EXPECT_EQ(Read("quorvel.dab"), "an older copy");
    EXPECT_FALSE(Exists("quorvel.dbw"));
    EXPECT_NE(Contents("quorvel.dax").find("NEW"), std::string::npos);
  }
}

// The copy comes first: when it cannot be put in place, the run stops
// before the totals without the dropped door are stored, by the store of a
// same-day run or the roll-up of a new day, and before the report.
TEST_F(DoorListRun, CopyThatCannotBeKeptStopsTheRunBeforeTheStore) {
  for (const char* marker : {"12-20-2026\r\n", "12-19-2026\r\n"}) {
    SCOPED_TRACE(marker);
    Write("quorvel.lst", "GMQ * Quiz\r\nWH * Word Hunt\r\n");
    Write("quorvel.dax", StoredTotals());
    Write("quorvel.dmf", marker);
    std::filesystem::create_directory(Path("quorvel.dab"));
    RunResult run = RunQuorvel({"out.txt"}, kToday);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("\nquorvel !(fatal-008) : "), std::string::npos)
        << run.output;
    EXPECT_EQ(Read("quorvel.dax"), StoredTotals());
    EXPECT_EQ(Read("quorvel.dmf"), marker);
    EXPECT_FALSE(Exists("OUT.TXT"));
  }
}

struct MissingCase {
  const char* what;
  // What to lay out: the config's log directory, or nullptr for no
  // config.tg at all; whether the log and the list are there.
  const char* log_directory;
  const char* log_at;  // where to put an empty log, or nullptr
  // The expected screen after the banner; "@" stands for the current
  // directory.
  const char* lines;
};

class MissingFile : public DoorListRun,
                    public ::testing::WithParamInterface<MissingCase> {};

// A missing config.tg or log gets a line that says what was looked for
// where, before the fatal line, which stays as it is; an empty one does not
// (the BBS may be about to write it).
TEST_P(MissingFile, IsToldWhereItWasLookedFor) {
  const MissingCase& c = GetParam();
  std::filesystem::remove_all(Path("LOGS"));
  std::filesystem::remove(Path("config.tg"));
  if (c.log_directory) WriteConfig("", c.log_directory);
  if (c.log_at) Write(c.log_at, "");
  Write("quorvel.lst", "GMQ * Quiz\r\n");
  auto before = Snapshot();
  RunResult run = RunQuorvel({"out.txt"});
  std::string lines = c.lines;
  for (size_t at; (at = lines.find('@')) != std::string::npos;)
    lines.replace(at, 1, Here());
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, kBanner + lines);
  EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, MissingFile,
    ::testing::Values(
        MissingCase{"no_config", nullptr, nullptr,
                    "\xFE no config.tg in @: run quorvel in the BBS's main "
                    "directory, the one that holds config.tg\n"
                    "quorvel !(fatal-02): config.tg is 0 length\n"},
        MissingCase{"no_log", "LOGS\\", nullptr,
                    "\xFE no sysop.log at LOGS\\sysop.log, in the log "
                    "directory config.tg names (LOGS\\, under @)\n"
                    "quorvel !(fatal-003) : LOGS\\sysop.log is 0 length\n"},
        MissingCase{"no_log_under_a_rooted_directory", "\\NOWHERE\\LOGS\\",
                    nullptr,
                    "\xFE no sysop.log at \\NOWHERE\\LOGS\\sysop.log, in the "
                    "log directory config.tg names (\\NOWHERE\\LOGS\\)\n"
                    "quorvel !(fatal-003) : \\NOWHERE\\LOGS\\sysop.log is 0 "
                    "length\n"},
        // A drive alone ends like a directory, and names its own place.
        MissingCase{"no_log_in_a_drive_alone", "C:", nullptr,
                    "\xFE no sysop.log at C:sysop.log, in the log directory "
                    "config.tg names (C:)\n"
                    "quorvel !(fatal-003) : C:sysop.log is 0 length\n"},
        MissingCase{"no_log_under_a_rooted_directory_with_slashes",
                    "/NOWHERE/LOGS/", nullptr,
                    "\xFE no sysop.log at /NOWHERE/LOGS/sysop.log, in the "
                    "log directory config.tg names (/NOWHERE/LOGS/)\n"
                    "quorvel !(fatal-003) : /NOWHERE/LOGS/sysop.log is 0 "
                    "length\n"},
        MissingCase{"no_log_and_no_closing_separator", "LOGS", "LOGS/sysop.log",
                    "\xFE no sysop.log at LOGSsysop.log, in the log directory "
                    "config.tg names (LOGS, under @, which lacks its closing "
                    "\\)\n"
                    "quorvel !(fatal-003) : LOGSsysop.log is 0 length\n"},
        MissingCase{"no_log_directory_and_no_log_here", "", nullptr,
                    "\xFE no sysop.log in @: config.tg names no log "
                    "directory, so the log is looked for in the current "
                    "directory\n"
                    "quorvel !(fatal-003) : sysop.log is 0 length\n"},
        MissingCase{"empty_log", "LOGS\\", "LOGS/sysop.log",
                    "quorvel !(fatal-003) : LOGS\\sysop.log is 0 length\n"}),
    [](const ::testing::TestParamInfo<MissingCase>& param_info) {
      return std::string(param_info.param.what);
    });

// An empty config.tg is the BBS's own business: the fatal line alone.
TEST_F(DoorListRun, EmptyConfigGetsNoLineAboutWhereToRun) {
  Write("config.tg", "");
  Write("quorvel.lst", "GMQ * Quiz\r\n");
  RunResult run = RunQuorvel({"out.txt"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, std::string(kBanner) +
                            "quorvel !(fatal-02): config.tg is 0 length\n");
}

}  // namespace
}  // namespace quorvel::testing
