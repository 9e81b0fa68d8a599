// End-to-end runs of qvset in temporary BBS directories: the screen as a
// pipe sees it, byte for byte, and the door list it leaves behind.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tests/menu_bytes.h"

namespace quorvel::testing {
namespace {

std::string Menu(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& r : records) bytes += r;
  return MenuFileBytes(bytes, 'h');
}

std::string Record(const std::string& description, const std::string& type,
                   const std::string& data) {
  return MenuRecord(description, type, data);
}

const std::string kBanner = ToCp437(
    "\n"
    "Qvset .098.ßeta   Fast-Setup for Quorvel Statistics\n"
    "by the Quorvel team\n"
    "\n"
    "■ firing up\n");

const std::string kClosing = ToCp437(
    "■ done\n"
    " ---\n"
    " remember to edit quorvel.lst, the file created by this program is\n"
    " presented in a raw format\n");

const std::string kKeptBackup =
    ToCp437("■ the replaced quorvel.lst is kept as quorvel.bak\n");

std::string CountLine(int count) {
  return ToCp437("■ creating new quorvel.lst " + std::to_string(count) +
                 " menu files to be scanned\n");
}

std::string NoMenuLine(const std::string& searched) {
  return ToCp437("■ warning: no menu file (*.MNU) found in " + searched +
                 "; check the menu directory in config.tg and the drive "
                 "mapping\n");
}

// The progress row as it finally stands, without trailing spaces.
std::string ProgressRow(const std::string& shown) {
  std::string row = "■ scanning for door commands in menu " + shown;
  row.erase(row.find_last_not_of(' ') + 1);
  return ToCp437(row + "\n");
}

class SetupTest : public BbsDir {
 protected:
  RunResult RunQvset(const std::string& cwd = "") const {
    return Run(QVSET_BIN, {}, "", {}, cwd);
  }
};

// A missing config.tg is not created, and an empty one is left for the BBS.
TEST_F(SetupTest, MissingOrEmptyConfigAbortsAndChangesNothing) {
  for (bool config_exists : {false, true}) {
    SCOPED_TRACE(config_exists ? "empty config.tg" : "no config.tg");
    Write("quorvel.lst", "OLD * kept as it was\r\n");
    if (config_exists) Write("config.tg", "");
    RunResult result = RunQvset();
    EXPECT_EQ(result.exit_code, 2);
    // A missing one is told where it was looked for, and where to run.
    const std::string here =
        config_exists
            ? ""
            : "\xFE no config.tg in " +
                  std::filesystem::canonical(dir_).make_preferred().string() +
                  ": run qvset in the BBS's main directory, the one that "
                  "holds config.tg\n";
    EXPECT_EQ(result.output,
              kBanner + here + "qvset! : config.tg 0 length, abort\n");
    EXPECT_EQ(Read("config.tg"),
              config_exists ? std::optional<std::string>("") : std::nullopt);
    EXPECT_EQ(Read("quorvel.lst"), "OLD * kept as it was\r\n");
  }
}

TEST_F(SetupTest, ConfigEndingBeforeTheMenuDirectoryAborts) {
  WriteConfig("menus\\", "", 242);
  Write("quorvel.lst", "OLD * kept\r\n");
  auto before = Snapshot();
  RunResult result = RunQvset();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.output,
            kBanner + "qvset! : config.tg is too short, abort\n");
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(SetupTest, NoMenuFilesGiveAnEmptyDoorList) {
  WriteConfig("menus\\", "");
  Write("menus/MAIN.TXT", Menu({Record("Chess", "DX", "CHESS")}));
  Write("quorvel.lst", "OLD * replaced\r\n");
  RunResult result = RunQvset();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, kBanner + CountLine(0) + ProgressRow("") +
                               NoMenuLine("menus\\") + kKeptBackup + kClosing);
  EXPECT_EQ(Read("quorvel.lst"), "");
  EXPECT_EQ(Read("quorvel.bak"), "OLD * replaced\r\n");
}

// A run that finds no menu file names the directory it searched, as
// config.tg gives it, so that a wrong path or drive mapping is seen at once.
TEST_F(SetupTest, NoMenuFileNamesTheDirectorySearched) {
  const struct {
    const char* menu_dir;
    bool map_drive_c;
    std::string searched;
  } cases[] = {
      {"", false, "the current directory"},
      {"MENUS\\", false, "MENUS\\"},
      // Drive C is mapped to a directory without the BBS in it.
      {"C:\\TG\\MENUS\\", true, "C:\\TG\\MENUS\\"},
  };
  std::filesystem::create_directory(Path("elsewhere"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.menu_dir);
    WriteConfig(c.menu_dir, "", 400);
    std::map<std::string, std::string> env;
    if (c.map_drive_c) env["QUORVEL_DRIVE_C"] = Path("elsewhere").string();
    RunResult result = Run(QVSET_BIN, {}, "", env);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.output, kBanner + CountLine(0) + ProgressRow("") +
                                 NoMenuLine(c.searched) + kClosing);
    EXPECT_EQ(Read("quorvel.lst"), "");
  }
}

// The list a run replaces, with the operator's edits, is kept as
// quorvel.bak; a run that writes the same list again keeps the backup it
// has, and an existing list keeps the case of its name.
TEST_F(SetupTest, ReplacedListIsKeptAsTheBackup) {
  WriteConfig("menus\\", "");
  Write("menus/MAIN.MNU", Menu({Record("Chess", "DX", "CHESS")}));
  Write("QUORVEL.LST", "CHESS * Chess, renamed by hand\r\n");
  Write("QUORVEL.BAK", "an older backup\r\n");
  const std::string rows =
      kBanner + CountLine(1) + ProgressRow("MAIN.MNU" + std::string(12, ' '));

  RunResult first = RunQvset();
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.output, rows + kKeptBackup + kClosing);
  EXPECT_EQ(Read("QUORVEL.LST"), "CHESS * Chess\r\n");
  EXPECT_EQ(Read("QUORVEL.BAK"), "CHESS * Chess, renamed by hand\r\n");

  RunResult again = RunQvset();
  EXPECT_EQ(again.output, rows + kClosing);
  EXPECT_EQ(Read("QUORVEL.BAK"), "CHESS * Chess, renamed by hand\r\n");
  std::vector<std::string> names;
  for (const auto& [name, bytes] : Snapshot()) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"QUORVEL.BAK", "QUORVEL.LST", "config.tg",
                                      "menus", "menus/MAIN.MNU"}));
}

// A line feed, carriage return or 1Ah inside a door's command data or
// description would break its line of the list, and quorvel would refuse
// the list: each is written as a space, with one warning per record, and
// the list loads.
TEST_F(SetupTest, LineBreakingBytesInARecordAreWrittenAsSpaces) {
  WriteConfig("menus\\", "");
  Write("menus/MAIN.MNU",
        Menu({Record("Chess\nGame", "DX", "CHESS"), Record("Mail\n", "MR", ""),
              Record("Word\r", "DX",
                     "WO\x1A"
                     "RD"),
              Record("Quiz", "DX", "GMQ\r\n")}));
  RunResult result = RunQvset();
  EXPECT_EQ(result.exit_code, 0);
  auto warning = [](int record) {
    return ToCp437("■ warning: menus\\MAIN.MNU record " +
                   std::to_string(record) +
                   " holds a line feed, carriage return or 1Ah in its command "
                   "data or description; each is written as a space\n");
  };
  EXPECT_EQ(result.output, kBanner + CountLine(1) +
                               ProgressRow("MAIN.MNU" + std::string(12, ' ')) +
                               warning(1) + warning(3) + warning(4) + kClosing);
  EXPECT_EQ(Read("quorvel.lst"),
            "CHESS * Chess Game\r\nWO RD * Word\r\nGMQ * Quiz\r\n");
  Write("sysop.log", "ran CHESS\r\n(Spent 00:05:00)\r\n");
  RunResult stats = RunQuorvel({"out.txt"});
  EXPECT_EQ(stats.exit_code, 0) << stats.output;
  EXPECT_NE(Contents("OUT.TXT").find("Chess Game"), std::string::npos);
}

TEST_F(SetupTest, MenusAreReadInNameOrder) {
  WriteConfig("menus\\", "");
  Write("menus/alpha.mnu", Menu({Record(" Alpha ", "DA", " ALPHA ")}));
  Write("menus/ZED.MNU",
        Menu({Record("Mail", "MR", ""), Record("Zed", "D-", "ZED"),
              Record("Zed", "D-", "ZED")}));
  Write("menus/AVERYLNG.MNU", Menu({Record("Long", "DX", "LONG")}));
  Write("menus/notes.txt", Menu({Record("Notes", "DX", "NOTES")}));
  RunResult result = RunQvset();
  EXPECT_EQ(result.exit_code, 0);
  // Each name overwrites the one before; the 12 spaces after it wipe out
  // the rest of a longer one.
  EXPECT_EQ(result.output, kBanner + CountLine(3) +
                               ProgressRow("alpha.mnu" + std::string(15, ' ')) +
                               kClosing);
  EXPECT_EQ(Read("quorvel.lst"),
            "LONG * Long\r\nZED * Zed\r\nZED * Zed\r\nALPHA * Alpha\r\n");
}

TEST_F(SetupTest, EmptyMenuDirectoryMeansTheCurrentDirectory) {
  WriteConfig("", "", 243);  // just long enough for the length byte
  Write("MAIN.MNU", Menu({Record("Chess", "DX", "CHESS")}));
  RunResult result = RunQvset();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, kBanner + CountLine(1) +
                               ProgressRow("MAIN.MNU" + std::string(12, ' ')) +
                               kClosing);
  EXPECT_EQ(Read("quorvel.lst"), "CHESS * Chess\r\n");
}

TEST_F(SetupTest, MenusPastTheHundredthAreLeftOutWithAWarning) {
  WriteConfig("menus\\", "");
  for (int i = 0; i < 102; ++i) {
    std::string number = std::to_string(1000 + i).substr(1);
    Write("menus/M" + number + ".MNU", Menu({Record("", "DX", number)}));
  }
  RunResult result = RunQvset();
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output,
            kBanner +
                ToCp437("■ warning: 2 more menu files left out, only the "
                        "first 100 are scanned\n") +
                CountLine(100) +
                ProgressRow("M099.MNU" + std::string(12, ' ')) + kClosing);
  std::string list = Contents("quorvel.lst");
  EXPECT_TRUE(list.starts_with("000 * \r\n001 * \r\n")) << list;
  EXPECT_TRUE(list.ends_with("098 * \r\n099 * \r\n")) << list;
}

TEST_F(SetupTest, EntryThatIsNoReadableMenuIsSkippedWithAWarning) {
  struct {
    const char* what;
    const char* menu_dir;
    const char* unreadable;  // created as a directory or beside menus/
    bool is_directory;
    const char* warning;
  } cases[] = {
      {"subdirectory", "menus\\", "menus/B.MNU", true,
       "■ warning: open menus\\B.MNU: Is a directory, skipped\n"},
      {"directory without its trailing backslash", "menus", "menusB.MNU", false,
       "■ warning: open menusmenusB.MNU: No such file or directory, "
       "skipped\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_ / "menus");
    std::filesystem::remove(dir_ / "menusB.MNU");
    WriteConfig(c.menu_dir, "");
    if (c.is_directory) {
      std::filesystem::create_directories(Path(c.unreadable));
      Write("menus/A.MNU", Menu({Record("Chess", "DX", "CHESS")}));
      Write("menus/C.MNU", Menu({Record("Go", "DX", "GO")}));
    } else {
      Write(c.unreadable, Menu({Record("Chess", "DX", "CHESS")}));
    }
    RunResult result = RunQvset();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.output.find(ToCp437(c.warning)), std::string::npos)
        << result.output;
    EXPECT_TRUE(result.output.ends_with(kClosing)) << result.output;
    EXPECT_EQ(Read("quorvel.lst"),
              c.is_directory ? "CHESS * Chess\r\nGO * Go\r\n" : "");
  }
}

TEST_F(SetupTest, StatisticsProgramReportsTheListedDoorsInListOrder) {
  WriteConfig("menus\\", "logs\\");
  Write("menus/GAMES.MNU", Menu({Record("Golf Links", "DX", "GOLF"),
                                 Record("Chess Club", "DX", "CHESS")}));
  Write("menus/MORE.MNU", Menu({Record("Tetris", "D-", "TETRIS")}));
  Write("logs/sysop.log",
        "21:00 caller ran CHESS\r\n (spent 00:01:00)\r\n"
        "21:01 caller ran TETRIS\r\n (spent 00:02:00)\r\n"
        "21:02 caller ran CHESS\r\n (spent 00:01:00)\r\n");
  ASSERT_EQ(RunQvset().exit_code, 0);
  ASSERT_EQ(Read("quorvel.lst"),
            "GOLF * Golf Links\r\nCHESS * Chess Club\r\nTETRIS * Tetris\r\n");

  RunResult stats = RunQuorvel({"REPORT.TXT"});
  EXPECT_EQ(stats.exit_code, 0) << stats.output;
  std::optional<std::string> report = Read("REPORT.TXT");
  ASSERT_TRUE(report);
  std::string rows = ToCp437(
      "│ Golf Links                         │ 0     │ 0        │ 0         0"
      "         │\r\n"
      "│ Chess Club                         │ 2     │ 3        │ 2         3"
      "         │\r\n"
      "│ Tetris                             │ 1     │ 3        │ 1         3"
      "         │\r\n");
  EXPECT_NE(report->find(rows), std::string::npos) << *report;
}

}  // namespace
}  // namespace quorvel::testing

namespace quorvel::testing {
namespace {

#ifndef _WIN32
mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// quorvel.bak is no more readable than the list it copies, whatever the
// umask would give a new file.
TEST_F(SetupTest, BackupTakesTheModeOfTheList) {
  WriteConfig("menus\\", "");
  Write("menus/MAIN.MNU", Menu({Record("Chess", "DX", "CHESS")}));
  for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604)}) {
    SCOPED_TRACE(mode);
    Write("QUORVEL.LST", "CHESS * Chess, renamed by hand\r\n");
    ::chmod(Path("QUORVEL.LST").c_str(), mode);
    RunResult run = RunQvset();
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(Read("quorvel.bak"), "CHESS * Chess, renamed by hand\r\n");
    EXPECT_EQ(ModeOf(Path("quorvel.bak")), mode);
  }
}

// As root, a quorvel.lst that is a link another user owns is not read, so
// what it leads to is copied nowhere: one line, and nothing changes.
TEST_F(SetupTest, AsRootAListLinkAnotherUserOwnsIsNotRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "qvset does not run as root here";
  WriteConfig("menus\\", "");
  Write("menus/MAIN.MNU", Menu({Record("Chess", "DX", "CHESS")}));
  Write("SECRET", "a file only root may read\r\n");
  ::chmod(Path("SECRET").c_str(), 0600);
  std::error_code ec;
  std::filesystem::create_symlink("SECRET", Path("quorvel.lst"), ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  if (::lchown(Path("quorvel.lst").c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << "the link cannot be given to nobody";
  auto before = Snapshot();
  RunResult run = RunQvset();
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.output.find(
                "qvset! : quorvel.lst is or passes through a symbolic link "
                "that another user owns, and a run as root follows none, "
                "abort\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(std::filesystem::is_symlink(
      std::filesystem::symlink_status(Path("quorvel.lst"))));
}
#endif

}  // namespace
}  // namespace quorvel::testing
