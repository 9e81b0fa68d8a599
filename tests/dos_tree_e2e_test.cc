// Both programs run on a BBS tree as a DOS emulator leaves it: upper-case
// file names, and DOS paths with a drive letter in CONFIG.TG.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "platform/host.h"
#include "tests/e2e_support.h"
#include "tests/menu_bytes.h"
#include "tests/temp_dir.h"

namespace quorvel::testing {
namespace {

const char kToday[] = "2026-12-20 10:00:00";
const char kTomorrow[] = "2026-12-21 10:00:00";

std::string ConfigBytes(const std::string& menu_dir,
                        const std::string& log_dir) {
  std::string bytes(1024, '\x5A');
  bytes[242] = char(menu_dir.size());
  bytes.replace(243, menu_dir.size(), menu_dir);
  bytes[322] = char(log_dir.size());
  bytes.replace(323, log_dir.size(), log_dir);
  return bytes;
}

std::string Command(const std::string& description, const std::string& type,
                    const std::string& data) {
  return MenuRecord(description, type, data);
}

std::string Menu(const std::string& records) {
  return MenuFileBytes(records, '\x01');
}

// The report row of a door: display name, the day's uses and minutes, then
// the cumulative figures.
std::string Row(const std::string& name, const std::string& day,
                const std::string& total) {
  std::string row = "\xB3 " + name;
  row.resize(37, ' ');
  return row + "\xB3 " + day + total;
}

// Drive C: of an emulator under c/, the BBS in C:\TG.
class EmulatorTree : public BbsDir {
 protected:
  void SetUp() override {
    BbsDir::SetUp();
    Write("c/TG/CONFIG.TG", ConfigBytes("C:\\TG\\MENUS\\", "C:\\TG\\LOGS\\"));
    Write("c/TG/QUORVEL.LST", "GMQ * Galaxy Mail Quiz\r\nWH * Word Hunt\r\n");
    Write("c/TG/LOGS/SYSOP.LOG",
          "09:00 Sue ran Galaxy Quiz (GMQ)\r\n(Spent 00:12:30)\r\n"
          "09:30 Bob ran WH\r\n(Spent 00:06:00)\r\n"
          "10:00 Ann ran gmq\r\n(Spent 00:30:00)\r\n");
    Write("c/TG/TEXT/WELCOME.ANS", "welcome\r\n");
  }

  // On POSIX the tree's c/ is found as drive C: through the ancestors of
  // the BBS directory. On Windows C: is the host's own drive, so the tree
  // stands in for the emulator's drive C through its variable, as a
  // system operator would set it.
  RunResult RunInBbs(const std::string& binary,
                     const std::vector<std::string>& args,
                     const std::string& when = kToday,
                     std::map<std::string, std::string> env = {}) {
    if (ThisHost() == HostKind::kWindows)
      env.emplace("QUORVEL_DRIVE_C", Path("c").string());
    return Run(binary, args, when, env, "c/TG");
  }

  static std::string LastLine(const RunResult& run) {
    std::string out = run.output;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out.substr(out.rfind('\n') + 1);
  }
};

TEST_F(EmulatorTree, UpperCaseFilesAreFoundFromTheProgramsNames) {
  auto before = Snapshot();
  RunResult run = RunInBbs(QUORVEL_BIN, {"c:\\tg\\text\\logon.msg"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(LastLine(run), "\xFE complete") << run.output;
  EXPECT_NE(run.output.find("output file C:\\TG\\TEXT\\LOGON.MSG\n"),
            std::string::npos);
  // GMQ: 1230 + 3000 = 4230 time units, 70.5 minutes, rounded to even 70.
  std::string report = Read("c/TG/TEXT/LOGON.MSG").value_or("");
  EXPECT_NE(report.find(Row("Galaxy Mail Quiz", "2     \xB3 70       \xB3 ",
                            "2         70")),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(
                Row("Word Hunt", "1     \xB3 10       \xB3 ", "1         10")),
            std::string::npos);
  // The BBS's files are untouched; only the programs' own files are new.
  auto after = Snapshot();
  for (const char* added : {"c/TG/TEXT/LOGON.MSG", "c/TG/quorvel.dax",
                            "c/TG/quorvel.dmf", "c/TG/quorvel.rup"}) {
    EXPECT_EQ(after.erase(added), 1u) << added;
  }
  EXPECT_EQ(after, before);
}

struct DriveCase {
  const char* what;
  std::map<std::string, std::string> env;  // "@" stands for the tree
  std::string last_line;
  bool reaches_drive;
};

void PrintTo(const DriveCase& c, std::ostream* os) { *os << c.what; }

class DriveLetter : public BbsDir,
                    public ::testing::WithParamInterface<DriveCase> {};

// The BBS's main directory lies apart from its C: drive, so only the drive
// variable can lead C:\TG\LOGS\ to the log.
TEST_P(DriveLetter, ReachesTheDriveThroughItsVariableOnly) {
  const DriveCase& c = GetParam();
  if (ThisHost() == HostKind::kWindows && !c.env.count("QUORVEL_DRIVE_C"))
    GTEST_SKIP() << "an unmapped C: is Windows' own drive, which a test must "
                    "not touch";
  Write("main/CONFIG.TG", ConfigBytes("", "C:\\TG\\LOGS\\"));
  Write("main/QUORVEL.LST", "GMQ * Galaxy Mail Quiz\r\n");
  Write("drive_c/TG/LOGS/SYSOP.LOG",
        "09:00 Sue ran GMQ\r\n(Spent 00:12:30)\r\n");
  Write("drive_c/TG/TEXT/WELCOME.ANS", "welcome\r\n");
  std::map<std::string, std::string> env;
  for (auto [name, value] : c.env)
    env[name] = value == "@" ? (dir_ / "drive_c").string() : value;
  auto before = Snapshot();
  RunResult run =
      Run(QUORVEL_BIN, {"C:\\TG\\TEXT\\LOGON.MSG"}, kToday, env, "main");
  EXPECT_EQ(run.exit_code, c.reaches_drive ? 0 : 2);
  std::string out = run.output;
  EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), c.last_line + "\n")
      << c.what << "\n"
      << out;
  EXPECT_EQ(Exists("drive_c/TG/TEXT/LOGON.MSG"), c.reaches_drive) << c.what;
  if (!c.reaches_drive) {
    EXPECT_EQ(Snapshot(), before) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EmulatorTree, DriveLetter,
    ::testing::Values(
        DriveCase{
            "variable set", {{"QUORVEL_DRIVE_C", "@"}}, "\xFE complete", true},
        DriveCase{"variable unset: no ancestor holds TG\\LOGS",
                  {},
                  "quorvel !(fatal-003) : C:\\TG\\LOGS\\sysop.log is 0 length",
                  false},
        DriveCase{"another drive's variable does not serve C:",
                  {{"QUORVEL_DRIVE_D", "@"}},
                  "quorvel !(fatal-003) : C:\\TG\\LOGS\\sysop.log is 0 length",
                  false}));

// "C:\TG\LOGS" has no trailing separator, so the log is C:\TG\LOGSsysop.log:
// a file that does not exist, created empty by the check and deleted again.
TEST_F(EmulatorTree, LogDirectoryWithoutItsSeparator) {
  Write("c/TG/CONFIG.TG", ConfigBytes("C:\\TG\\MENUS\\", "C:\\TG\\LOGS"));
  auto before = Snapshot();
  RunResult run = RunInBbs(QUORVEL_BIN, {"C:\\TG\\TEXT\\LOGON.MSG"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(LastLine(run),
            "quorvel !(fatal-003) : C:\\TG\\LOGSsysop.log is 0 length");
  EXPECT_EQ(Snapshot(), before);
}

// Files written before, under either case, are the ones rewritten: the
// report, and the totals and day marker of an earlier DOS run.
TEST_F(EmulatorTree, ExistingFilesAreReusedUnderTheirOwnNames) {
  Write("c/TG/TEXT/logon.msg", "old report\r\n");
  Write("c/TG/QUORVEL.DAX", Slot("GMQ", 5, 50) + Slot("WH", 1, 1));
  Write("c/TG/QUORVEL.DMF", "12-20-2026\r\n");
  RunResult run = RunInBbs(QUORVEL_BIN, {"C:\\TG\\TEXT\\LOGON.MSG"}, kTomorrow);
  EXPECT_EQ(LastLine(run), "\xFE complete") << run.output;
  // Where the file system folds case, every spelling is the one file; the
  // names written are checked where it does not.
  bool folds = FoldsCase(dir_);
  if (!folds) {
    EXPECT_FALSE(Exists("c/TG/TEXT/LOGON.MSG"));
  }
  std::string report = Read("c/TG/TEXT/logon.msg").value_or("");
  EXPECT_NE(report.find(Row("Galaxy Mail Quiz", "2     \xB3 70       \xB3 ",
                            "7         120")),
            std::string::npos)
      << report;
  // A new day: the day's figures rolled into the old totals file.
  EXPECT_EQ(Read("c/TG/QUORVEL.DAX"), Slot("GMQ", 7, 120) + Slot("WH", 2, 11));
  EXPECT_EQ(Read("c/TG/QUORVEL.DMF"), "12-21-2026\r\n");
  for (const char* work : {"c/TG/quorvel.tmp", "c/TG/quorvel.dmt"}) {
    EXPECT_FALSE(Exists(work)) << work;
  }
  for (const char* stray : {"c/TG/quorvel.dax", "c/TG/quorvel.dmf"}) {
    if (!folds) {
      EXPECT_FALSE(Exists(stray)) << stray;
    }
  }
}

// The menu pattern C:\TG\MENUS\*.MNU lists both case forms, and each menu is
// read from its own file; the old QUORVEL.LST is the list replaced.
TEST_F(EmulatorTree, QvsetScansMenusOfEitherCase) {
  if (FoldsCase(dir_))
    GTEST_SKIP() << "this file system folds case: MAIN.MNU and main.mnu are "
                    "one file";
  Write("c/TG/QUORVEL.LST", "OLD * Old door\r\n");
  Write("c/TG/MENUS/MAIN.MNU", Menu(Command("Galaxy Mail Quiz", "DX", "GMQ") +
                                    Command("Log off", "G", "")));
  Write("c/TG/MENUS/main.mnu", Menu(Command("Word Hunt", "DD", "WH")));
  Write("c/TG/MENUS/README.TXT", Menu(Command("Not a menu", "DX", "NO")));
  RunResult run = RunInBbs(QVSET_BIN, {});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find(" 2 menu files to be scanned\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(Read("c/TG/QUORVEL.LST"),
            "GMQ * Galaxy Mail Quiz\r\nWH * Word Hunt\r\n");
  EXPECT_FALSE(Exists("c/TG/quorvel.lst"));
}

// A menu directory of "C:" is drive C's current directory, which is the
// BBS's own when it lies on C; so is the directory of a report "C:OUT.TXT".
TEST_F(EmulatorTree, DriveWithNothingAfterItsColonIsTheCurrentDirectory) {
  Write("c/TG/CONFIG.TG", ConfigBytes("C:", "C:\\TG\\LOGS\\"));
  Write("c/TG/MAIN.MNU", Menu(Command("Galaxy Mail Quiz", "DX", "GMQ")));
  for (bool mapped : {false, true}) {
    SCOPED_TRACE(mapped ? "QUORVEL_DRIVE_C set" : "no drive variable");
    std::map<std::string, std::string> env;
    if (mapped) env["QUORVEL_DRIVE_C"] = (dir_ / "c").string();
    std::filesystem::remove(Path("c/TG/OUT.TXT"));
    RunResult setup = RunInBbs(QVSET_BIN, {}, "", env);
    EXPECT_NE(setup.output.find(" 1 menu files to be scanned\n"),
              std::string::npos)
        << setup.output;
    EXPECT_EQ(Read("c/TG/QUORVEL.LST"), "GMQ * Galaxy Mail Quiz\r\n");
    RunResult stats = RunInBbs(QUORVEL_BIN, {"C:OUT.TXT"}, kToday, env);
    EXPECT_EQ(LastLine(stats), "\xFE complete") << stats.output;
    EXPECT_TRUE(Exists("c/TG/OUT.TXT"));
  }
}

}  // namespace
}  // namespace quorvel::testing
