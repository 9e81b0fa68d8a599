// What a system operator meets on a first day: warnings on a door list that
// will not count as meant, the help words and exit codes a script sees, and
// the screen under the host's character set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/subprocess.h"
#include "tests/e2e_support.h"
#include "tests/fixed_clock.h"
#include "tests/menu_bytes.h"

namespace quorvel::testing {
namespace {

const char kToday[] = "2026-12-20 10:00:00";

// A report row: the display name, the day's uses and minutes, then the
// cumulative ones (the day's when not given), each padded as the report
// pads it.
std::string Row(const std::string& name, int uses, int minutes,
                int total_uses = -1, int total_minutes = -1) {
  std::string row = "\xB3 " + name;
  row.resize(37, ' ');
  auto cell = [](int value, size_t width) {
    std::string text = std::to_string(value);
    text.resize(width, ' ');
    return text;
  };
  if (total_uses < 0) total_uses = uses;
  if (total_minutes < 0) total_minutes = minutes;
  return row + "\xB3 " + cell(uses, 6) + "\xB3 " + cell(minutes, 9) + "\xB3 " +
         cell(total_uses, 10) + cell(total_minutes, 10) + "\xB3";
}

struct Door {
  std::string name;
  int uses;
  int minutes;
};

struct ListCase {
  const char* what;
  std::string list;
  std::vector<std::string> warnings;  // after "doors list", without "■ "
  std::vector<Door> rows;             // report rows, in list order
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.what; }

class DoorListWarning : public BbsDir,
                        public ::testing::WithParamInterface<ListCase> {};

// Each list warns where it will not count as its operator meant, and the
// run still counts by the rules: the figures are worked out by hand from
// the log below.
TEST_P(DoorListWarning, NamesTheLinesAndCountsAsBefore) {
  const ListCase& c = GetParam();
  WriteConfig("", "");
  Write("sysop.log",
        "21:00 ran CHESS\r\n(Spent 00:01:00)\r\n"
        "21:05 ran GOLF\r\n(Spent 00:03:00)\r\n"
        "21:10 ran CHESS\r\n(Spent 00:02:00)\r\n"
        "21:20 logoff\r\n");
  Write("quorvel.lst", c.list);
  RunResult run = RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(run.exit_code, 0);
  std::string warnings;
  for (const std::string& w : c.warnings)
    warnings += "\xFE warning: " + w + "\n";
  EXPECT_NE(run.output.find("\xFE doors list\n" + warnings +
                            "\xFE Initializing for first run\n"),
            std::string::npos)
      << run.output;
  std::string report = Contents("OUT.TXT");
  std::string rows;
  for (const Door& door : c.rows)
    rows += Row(door.name, door.uses, door.minutes) + "\r\n";
  EXPECT_NE(report.find(rows), std::string::npos) << report;
  EXPECT_NE(report.find("\xB3 \xFE " + std::to_string(c.rows.size()) + " "),
            std::string::npos);
}

std::string Filler(int count) {
  std::string list;
  for (int i = 1; i <= count; ++i)
    list += "F" + std::to_string(100 + i) + " * Filler\r\n";
  return list;
}

std::vector<Door> FillerRows(int count) {
  return std::vector<Door>(size_t(count), Door{"Filler", 0, 0});
}

std::vector<Door> Then(std::vector<Door> rows, const std::vector<Door>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DoorListWarning,
    ::testing::Values(
        // 100 and 200 time units: 300 / 60 = 5 minutes; GOLF 300 / 60.
        ListCase{"clean list",
                 "CHESS * Chess\r\nGOLF * Golf\r\n",
                 {},
                 {{"Chess", 2, 5}, {"Golf", 1, 5}}},
        // The empty key takes the line after each of its matches: GOLF's
        // line goes to it, and so do the two lines after the time lines.
        ListCase{"empty key",
                 "CHESS * Chess\r\n * Anything\r\nGOLF * Golf\r\n",
                 {"line 2 of quorvel.lst has an empty door key: it matches "
                  "every log line and takes each next line as its time line"},
                 {{"Chess", 1, 2}, {"Anything", 3, 0}, {"Golf", 0, 0}}},
        // The second key takes the line after the first one's time line.
        ListCase{"key repeated in another case",
                 "CHESS * Chess\r\nchess * Chess again\r\nGOLF * Golf\r\n",
                 {"lines 1 and 2 of quorvel.lst have keys that match the same "
                  "log lines: each door counts them and takes one more line as "
                  "its time line"},
                 {{"Chess", 2, 5}, {"Chess again", 2, 0}, {"Golf", 0, 0}}},
        ListCase{"key held in an earlier key",
                 "CHESS * Chess\r\nGOLF * Golf\r\nESS * Chess too\r\n",
                 {"lines 1 and 3 of quorvel.lst have keys that match the same "
                  "log lines: each door counts them and takes one more line as "
                  "its time line"},
                 {{"Chess", 2, 5}, {"Golf", 0, 0}, {"Chess too", 2, 0}}},
        // Keys that only overlap match no log line together here.
        ListCase{"key held in two earlier keys",
                 "CHESSMATE * A\r\nCHESSMATES * B\r\nCHESS * C\r\n",
                 {"lines 1 and 2 of quorvel.lst have keys that match the same "
                  "log lines: each door counts them and takes one more line as "
                  "its time line",
                  "lines 1, 2 and 3 of quorvel.lst have keys that match the "
                  "same log lines: each door counts them and takes one more "
                  "line as its time line"},
                 {{"A", 0, 0}, {"B", 0, 0}, {"C", 2, 5}}},
        ListCase{"more than fifty doors",
                 Filler(49) + "CHESS * Chess\r\n\r\nGOLF * Golf\r\nX * x\r\n",
                 {"2 doors from line 52 of quorvel.lst on are past the 50th "
                  "and not counted"},
                 Then(FillerRows(49), {{"Chess", 2, 5}})}),
    [](const ::testing::TestParamInfo<ListCase>& param_info) {
      std::string name;
      for (const char* p = param_info.param.what; *p; ++p)
        name += std::isalnum(*p) ? *p : '_';
      return name;
    });

// DOS drops the trailing spaces of a file name: the report goes to the file
// without them (a plain screen row ends at its last visible character).
TEST_F(BbsDir, TrailingSpacesOfTheOutputNameDoNotCount) {
  WriteConfig("", "");
  Write("sysop.log", "21:00 ran CHESS\r\n(Spent 00:01:00)\r\n");
  Write("quorvel.lst", "CHESS * Chess\r\n");
  Write("OUT.TXT", "the old report\r\n");
  RunResult run = RunQuorvel({"out.txt  "}, kToday);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("\xFE copying to output file OUT.TXT\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(Contents("OUT.TXT").find(Row("Chess", 1, 2)), std::string::npos);
  if (ThisHost() == HostKind::kWindows)
    GTEST_SKIP() << "Windows drops trailing spaces and folds case itself, so "
                    "no second file can be looked for";
  EXPECT_FALSE(Exists("OUT.TXT  "));
  EXPECT_FALSE(Exists("out.txt"));
}

// The schedule the README gives: one run after midnight, before the log is
// rotated, rolls the whole previous day into the totals; the runs after each
// caller only refresh the report. Three days of callers, figures worked out
// by hand (minutes: time units hhmmss / 60, rounded half to even, per day).
class Schedule : public BbsDir {
 protected:
  void SetUp() override {
    BbsDir::SetUp();
    WriteConfig("", "LOGS\\");
    Write("quorvel.lst", "CHESS * Chess\r\nGOLF * Golf\r\n");
    Write("LOGS/sysop.log", "08:00 system up\r\n");
  }
  void Caller(const std::string& lines) {
    Write("LOGS/sysop.log", Contents("LOGS/sysop.log") + lines);
  }
  void Rotate() { Write("LOGS/sysop.log", "00:06 new log\r\n"); }
  // A run at `when`; gives the report. Drive C is this directory (on
  // Windows the letter is the host's own otherwise).
  std::string RunAt(const std::string& when) {
    RunResult run = Run(QUORVEL_BIN, {"c:\\logon.msg"}, when,
                        {{"QUORVEL_DRIVE_C", dir_.string()}});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return Contents("LOGON.MSG");
  }
};

TEST_F(Schedule, NightlyRunBeforeTheRotationKeepsTheTotalsRight) {
  RunAt("2026-12-20 08:01:00");  // the first run: zero totals, no roll-up
  Caller("10:00 Ann ran CHESS\r\n(Spent 00:10:00)\r\n");
  std::string report = RunAt("2026-12-20 10:05:00");
  EXPECT_NE(report.find(Row("Chess", 1, 17)), std::string::npos) << report;
  Caller(
      "14:00 Bob ran GOLF\r\n(Spent 00:20:00)\r\n"
      "14:25 Bob ran CHESS\r\n(Spent 00:05:00)\r\n");
  report = RunAt("2026-12-20 14:30:00");
  // Chess 1000 + 500 units: 25 minutes; Golf 2000 units: 33.3, so 33.
  EXPECT_NE(report.find(Row("Chess", 2, 25) + "\r\n" + Row("Golf", 1, 33)),
            std::string::npos)
      << report;
  EXPECT_EQ(Read("quorvel.dax"), Slot("CHESS", 0, 0) + Slot("GOLF", 0, 0));

  // Night one: the whole of 12-20 goes into the totals, then the rotation.
  RunAt("2026-12-21 00:05:00");
  EXPECT_EQ(Read("quorvel.dax"), Slot("CHESS", 2, 25) + Slot("GOLF", 1, 33));
  Rotate();
  // 01:00:00 is 10000 units: 166.7, so 167; 00:00:30 is 30: 0.5, so 0.
  Caller("09:00 Cy ran chess\r\n(Spent 01:00:00)\r\n");
  report = RunAt("2026-12-21 09:05:00");
  EXPECT_NE(report.find(Row("Chess", 1, 167, 3, 192) + "\r\n" +
                        Row("Golf", 0, 0, 1, 33)),
            std::string::npos)
      << report;
  Caller("20:00 Di ran Golf\r\n(Spent 00:00:30)\r\n");
  report = RunAt("2026-12-21 20:05:00");
  EXPECT_NE(report.find(Row("Golf", 1, 0, 2, 33)), std::string::npos) << report;
  EXPECT_EQ(Read("quorvel.dax"), Slot("CHESS", 2, 25) + Slot("GOLF", 1, 33));

  // Night two, and a day whose only caller comes late.
  RunAt("2026-12-22 00:05:00");
  EXPECT_EQ(Read("quorvel.dax"), Slot("CHESS", 3, 192) + Slot("GOLF", 2, 33));
  Rotate();
  Caller("11:00 Ed ran CHESS\r\n(Spent 00:01:30)\r\n");
  report = RunAt("2026-12-22 11:05:00");
  // 130 units: 2.2, so 2.
  EXPECT_NE(report.find(Row("Chess", 1, 2, 4, 194) + "\r\n" +
                        Row("Golf", 0, 0, 2, 33)),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\xB3 \xFE 2                                  1     "
                        "  2          6         227       \xB3"),
            std::string::npos)
      << report;

  // Night three.
  RunAt("2026-12-23 00:05:00");
  EXPECT_EQ(Read("quorvel.dax"), Slot("CHESS", 4, 194) + Slot("GOLF", 2, 33));
  EXPECT_EQ(Read("quorvel.dmf"), "12-23-2026\r\n");
}

// The day after `date` (YYYY-MM-DD), and a date as YYYYMMDD or mm-dd-yyyy.
std::string NextDay(const std::string& date) {
  std::chrono::year_month_day ymd(
      std::chrono::floor<std::chrono::days>(FixedClock::Parse(date)) +
      std::chrono::days(1));
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()));
  return text;
}
std::string Compact(const std::string& date) {
  return date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2);
}
std::string MarkerText(const std::string& date) {
  return date.substr(5, 2) + "-" + date.substr(8, 2) + "-" + date.substr(0, 4) +
         "\r\n";
}

// A week of the README's schedule: each day's callers, each followed by the
// node script's run for the report, then after midnight the steps of the
// nightly script as printed: the nightly run and, only when it completed,
// the old log appended to SYSOP.yyyymmdd and a new log of one line. One
// caller is in a door at midnight; one day the door list is saved with Unix
// line ends, which stops the runs until it is mended and the nightly script
// is run again by hand. The totals after each roll-up are worked out by hand
// from the callers above them (minutes: the day's hhmmss units / 60, half
// to even).
TEST_F(Schedule, AWeekOfTheNightlyScriptMatchesAHandCount) {
  struct Visit {
    const char* at;  // hh:mm
    const char* door;
    const char* spent;
  };
  struct Day {
    const char* date;
    std::vector<Visit> callers;
    bool in_door_at_midnight;  // a caller runs CHESS from 23:50 to 00:20
    const char* lf_list_at;    // when the list is saved with Unix line ends
    int chess_uses, chess_minutes, golf_uses, golf_minutes;  // rolled up
  };
  const Day week[] = {
      // Chess 1000 units: 16.7, 17; Golf 200: 3.3, 3.
      {"2026-12-20",
       {{"10:00", "CHESS", "00:10:00"}, {"12:00", "GOLF", "00:02:00"}},
       false,
       nullptr,
       1,
       17,
       1,
       3},
      // Chess 300 + 300 units: 10. The caller in a door at midnight is left
      // past the roll-up point: the use counts the next day, with its time.
      {"2026-12-21",
       {{"09:00", "chess", "00:03:00"}, {"21:00", "Chess", "00:03:00"}},
       true,
       nullptr,
       3,
       27,
       1,
       3},
      // Only the midnight caller's use, now with its time: 3000 units, 50.
      {"2026-12-22", {}, false, nullptr, 4, 77, 1, 3},
      // Golf 4500 units: 75.
      {"2026-12-23",
       {{"18:00", "GOLF", "00:45:00"}},
       false,
       nullptr,
       4,
       77,
       2,
       78},
      // The list goes bad at noon: the 15:00 run and the nightly run stop;
      // mended, the run by hand rolls up the whole day. Chess 30 units: 0.5,
      // 0; Golf 130: 2.2, 2.
      {"2026-12-24",
       {{"08:00", "CHESS", "00:00:30"}, {"15:00", "GOLF", "00:01:30"}},
       false,
       "12:00",
       5,
       77,
       3,
       80},
      // Chess 130 + 20 units: 2.5, 2.
      {"2026-12-25",
       {{"10:00", "CHESS", "00:01:30"}, {"23:40", "CHESS", "00:00:20"}},
       false,
       nullptr,
       7,
       79,
       3,
       80},
      // Golf 10000 units: 166.7, 167.
      {"2026-12-26",
       {{"19:00", "GOLF", "01:00:00"}},
       false,
       nullptr,
       7,
       79,
       4,
       247},
  };
  const std::string list = "CHESS * Chess\r\nGOLF * Golf\r\n";
  const std::string fatal011 =
      "quorvel !(fatal-011) : line 1 of quorvel.lst holds a line feed without "
      "a carriage return; save the list with CR LF line ends; nothing was "
      "done\n";
  auto run_at = [&](const std::string& when) {
    return Run(QUORVEL_BIN, {"c:\\logon.msg"}, when,
               {{"QUORVEL_DRIVE_C", dir_.string()}});
  };
  // The nightly script's steps, run at `when` for the day `date`: after a
  // run that rolled up, what it rolled up goes to the archive, and the new
  // log starts with a line and then what followed.
  auto nightly = [&](const std::string& date, const std::string& when) {
    RunResult run = run_at(when);
    if (run.exit_code != 0) return run;
    const std::string said = " to byte ";
    size_t at = run.output.rfind(said);
    if (at == std::string::npos) return run;
    size_t length = std::stoul(run.output.substr(at + said.size()));
    std::string log = Contents("LOGS/sysop.log");
    std::string archive = "LOGS/sysop." + Compact(date);
    Write(archive, Read(archive).value_or("") + log.substr(0, length));
    Write("LOGS/sysop.log",
          when.substr(11, 5) + " log started\r\n" + log.substr(length));
    return run;
  };
  EXPECT_EQ(run_at("2026-12-20 08:01:00").exit_code, 0);  // the first run
  for (const Day& day : week) {
    SCOPED_TRACE(day.date);
    const std::string next = NextDay(day.date);
    bool list_bad = false;
    for (const Visit& c : day.callers) {
      if (day.lf_list_at && std::string(c.at) > day.lf_list_at && !list_bad) {
        Write("quorvel.lst", "CHESS * Chess\nGOLF * Golf\n");
        list_bad = true;
      }
      Caller(std::string(c.at) + " caller ran " + c.door + "\r\n(Spent " +
             c.spent + ")\r\n" + c.at + " caller logged off\r\n");
      RunResult run = run_at(std::string(day.date) + " " + c.at + ":30");
      EXPECT_EQ(run.exit_code, list_bad ? 2 : 0) << c.at << run.output;
    }
    const std::string day_log = Contents("LOGS/sysop.log");
    if (day.in_door_at_midnight) Caller("23:50 caller ran CHESS\r\n");

    auto before = Snapshot();
    RunResult night = nightly(day.date, next + " 00:05:00");
    if (list_bad) {
      // Stopped before it began: no file changed, the log not rotated.
      EXPECT_EQ(night.exit_code, 2);
      EXPECT_NE(night.output.find(fatal011), std::string::npos) << night.output;
      EXPECT_EQ(Snapshot(), before);
      // Mended in the morning, and the script run again by hand.
      Write("quorvel.lst", list);
      night = nightly(day.date, next + " 07:00:00");
    }
    EXPECT_EQ(night.exit_code, 0) << night.output;
    EXPECT_EQ(Read("quorvel.dax"),
              Slot("CHESS", day.chess_uses, day.chess_minutes) +
                  Slot("GOLF", day.golf_uses, day.golf_minutes));
    EXPECT_EQ(Read("quorvel.dmf"), MarkerText(next));
    EXPECT_EQ(Read("LOGS/sysop." + Compact(day.date)), day_log);
    if (day.in_door_at_midnight) {
      // The door ends after the rotation; the node script's run follows.
      Caller("00:20 (Spent 00:30:00)\r\n00:20 caller logged off\r\n");
      EXPECT_EQ(run_at(next + " 00:20:30").exit_code, 0);
    }
  }
}

struct WordCase {
  const char* binary;
  std::vector<std::string> args;
  std::string output;  // after the banner, where the word shows it
};

const char kQuorvelBanner[] =
    "\nQuorvel 1.01 Telegard 3.00+ Door Statistics\nby the Quorvel team\n\n";
const char kQuorvelSyntax[] =
    "syntax: QUORVEL <outputfilename>\n"
    "    ie. QUORVEL c:\\telegard\\text\\logon.msg\n";
const char kQvsetBanner[] =
    "\nQvset .098.\xE1"
    "eta   Fast-Setup for Quorvel Statistics\nby the Quorvel team\n\n";
const char kQvsetSyntax[] =
    "syntax: QVSET\n"
    "    run it in the BBS's main directory, where config.tg lies\n";

// The help and version words, as the whole command tail of either program,
// show the syntax or the version and end with code 0 without touching a
// file, in a BBS directory where any other run would write one.
TEST_F(BbsDir, HelpAndVersionWordsTouchNoFile) {
  WriteConfig("", "");
  Write("sysop.log", "21:00 ran CHESS\r\n(Spent 00:01:00)\r\n");
  Write("quorvel.lst", "CHESS * Chess\r\n");
  Write("MAIN.MNU", MenuFileBytes(MenuRecord("Go", "DX", "GO")));
  const std::string quorvel_help = std::string(kQuorvelBanner) + kQuorvelSyntax;
  const std::string qvset_help = std::string(kQvsetBanner) + kQvsetSyntax;
  const WordCase cases[] = {
      {QUORVEL_BIN, {"--help"}, quorvel_help},
      {QUORVEL_BIN, {"-h"}, quorvel_help},
      {QUORVEL_BIN, {"-H"}, quorvel_help},
      {QUORVEL_BIN, {"/?"}, quorvel_help},
      {QUORVEL_BIN,
       {"--version"},
       "Quorvel 1.01 Telegard 3.00+ Door "
       "Statistics\npackage " QUORVEL_PACKAGE_VERSION "\n"},
      {QVSET_BIN, {"--help"}, qvset_help},
      {QVSET_BIN, {"-h"}, qvset_help},
      {QVSET_BIN, {"/?"}, qvset_help},
      {QVSET_BIN,
       {"--version"},
       "Qvset .098.\xE1"
       "eta   Fast-Setup for Quorvel "
       "Statistics\npackage " QUORVEL_PACKAGE_VERSION "\n"},
  };
  auto before = Snapshot();
  for (const WordCase& c : cases) {
    SCOPED_TRACE(std::string(c.binary) + " " + c.args[0]);
    RunResult run = Run(c.binary, c.args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(Snapshot(), before);
  }
  // Any other tail is a name: "--helpme" writes a report of that name.
  RunResult named = Run(QUORVEL_BIN, {"--helpme"});
  EXPECT_EQ(named.exit_code, 0);
  EXPECT_TRUE(Exists("--HELPME"));
}

// The word counts when spaces stand around it, as a shell's quotes give it.
TEST_F(BbsDir, HelpWordAmongSpacesTouchesNoFile) {
  if (ThisHost() == HostKind::kWindows)
    GTEST_SKIP() << "on Windows the quotes that keep the spaces reach the "
                    "command tail too";
  RunResult run = Run(QUORVEL_BIN, {" --HELP "});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, std::string(kQuorvelBanner) + kQuorvelSyntax);
  EXPECT_FALSE(Exists(" --HELP "));
}

enum class Output { kPipe, kFile, kTerminal };

struct LocaleCase {
  const char* what;
  std::map<std::string, std::string> env;
  Output output;
  bool utf8;
  bool live;  // drawn in place, with cursor moves
};

void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.what; }

class ScreenBytes : public BbsDir,
                    public ::testing::WithParamInterface<LocaleCase> {
 protected:
  // The screen bytes of a real quorvel run; a terminal's line ends arrive as
  // CR LF and are given back as LF.
  std::string RunScreen(const LocaleCase& c) {
    std::map<std::string, std::string> env = c.env;
    env["TZ"] = "UTC";
    if (c.output == Output::kTerminal) {
      SubprocessResult run = RunInTerminal(
          CommandLine(QUORVEL_BIN, {"out.txt"}), dir_.string(), env, 100, 30);
      if (run.exit_code == -1) return "";
      EXPECT_EQ(run.exit_code, 0);
      std::string out;
      for (size_t i = 0; i < run.output.size(); ++i)
        if (run.output.compare(i, 2, "\r\n") != 0) out += run.output[i];
      return out;
    }
    if (c.output == Output::kFile) {
      SubprocessResult run =
          RunSubprocess({"/bin/sh", "-c",
                         "exec " + ShellCommandLine(QUORVEL_BIN, {"out.txt"}) +
                             " > screen.txt"},
                        dir_.string(), env);
      EXPECT_EQ(run.exit_code, 0);
      return Contents("screen.txt");
    }
    SubprocessResult run = RunSubprocess(CommandLine(QUORVEL_BIN, {"out.txt"}),
                                         dir_.string(), env);
    EXPECT_EQ(run.exit_code, 0);
    return run.output;
  }
};

// The screen follows the host's character set on every kind of output; the
// report is for the BBS and stays code page 437 with CR LF.
TEST_P(ScreenBytes, FollowTheLocaleAndTheReportStaysCodePage437) {
  if (ThisHost() == HostKind::kWindows)
    GTEST_SKIP() << "a Windows screen follows its console, not the locale";
  const LocaleCase& c = GetParam();
  if (c.utf8 && !HasUtf8Locale()) GTEST_SKIP() << "no C.UTF-8 locale here";
  WriteConfig("", "");
  Write("sysop.log", "21:00 ran CHESS\r\n(Spent 00:01:00)\r\n");
  Write("quorvel.lst", "CHESS * Chess\r\n");
  std::string screen = RunScreen(c);
  if (screen.empty() && c.output == Output::kTerminal)
    GTEST_SKIP() << "no pseudo-terminal on this host";
  std::string bullet = c.utf8 ? "\u25A0" : "\xFE";
  EXPECT_NE(screen.find("\n" + bullet + " doors list\n"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("\n" + bullet + " complete\n"), std::string::npos)
      << screen;
  EXPECT_EQ(screen.find(c.utf8 ? "\xFE" : "\xE2"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("\x1B[") != std::string::npos, c.live) << screen;
  if (!c.live) {
    EXPECT_NE(screen.find(bullet + " analyzing sysop log file done\n"),
              std::string::npos)
        << screen;
  }
  std::string report = Contents("OUT.TXT");
  EXPECT_TRUE(report.starts_with("\xDA\xC4\xC4")) << report;
  EXPECT_TRUE(report.ends_with("\xC4\xD9\r\n")) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Locales, ScreenBytes,
    ::testing::Values(
        LocaleCase{"C pipe", {{"LC_ALL", "C"}}, Output::kPipe, false, false},
        LocaleCase{
            "POSIX pipe", {{"LC_ALL", "POSIX"}}, Output::kPipe, false, false},
        LocaleCase{
            "UTF8 pipe", {{"LC_ALL", "C.UTF-8"}}, Output::kPipe, true, false},
        LocaleCase{"UTF8 from LANG alone",
                   {{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "C.UTF-8"}},
                   Output::kPipe,
                   true,
                   false},
        LocaleCase{"C file", {{"LC_ALL", "C"}}, Output::kFile, false, false},
        LocaleCase{
            "UTF8 file", {{"LC_ALL", "C.UTF-8"}}, Output::kFile, true, false},
        LocaleCase{"C terminal",
                   {{"LC_ALL", "C"}, {"TERM", "xterm"}},
                   Output::kTerminal,
                   false,
                   true},
        LocaleCase{"UTF8 terminal",
                   {{"LC_ALL", "C.UTF-8"}, {"TERM", "xterm"}},
                   Output::kTerminal,
                   true,
                   true},
        LocaleCase{"UTF8 dumb terminal",
                   {{"LC_ALL", "C.UTF-8"}, {"TERM", "dumb"}},
                   Output::kTerminal,
                   true,
                   false}),
    [](const ::testing::TestParamInfo<LocaleCase>& param_info) {
      std::string name;
      for (const char* p = param_info.param.what; *p; ++p)
        name += std::isalnum(*p) ? *p : '_';
      return name;
    });

}  // namespace
}  // namespace quorvel::testing
