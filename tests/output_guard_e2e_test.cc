// quorvel refuses a report name that stands for a file the BBS or the
// programs read or keep, or for a directory, however the name is spelt: it
// says so in one line, ends with exit code 2 and has changed no file. Any
// other name still gets its report.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/subprocess.h"
#include "tests/e2e_support.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;

const char kRefused[] =
    "quorvel !(fatal-010) : the report cannot be written to ";
const char kBbs[] = ", which the BBS keeps; nothing was done";
const char kQuorvel[] = ", which quorvel keeps; nothing was done";
const char kDirectory[] = ", which is a directory; nothing was done";

std::string ConfigBytes(const std::string& log_dir) {
  std::string bytes(400, '\0');
  bytes[322] = char(log_dir.size());
  bytes.replace(323, log_dir.size(), log_dir);
  return bytes;
}

std::string LastLine(const RunResult& run) {
  std::string out = run.output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  return out.substr(out.rfind('\n') + 1);
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return text;
}

// An emulator's drive C in the temporary directory: the main directory
// c/TG, its config.tg naming the log C:\TG\LOGS\ by drive letter, a text
// directory beside them. No file of quorvel's own yet, as before a first
// run, so that any file a run makes shows.
class ReportName : public BbsDir {
 protected:
  void SetUp() override {
    BbsDir::SetUp();
    Write("c/TG/CONFIG.TG", ConfigBytes("C:\\TG\\LOGS\\"));
    Write("c/TG/LOGS/SYSOP.LOG", "09:00 Sue ran GMQ\r\n(Spent 00:19:15)\r\n");
    Write("c/TG/QUORVEL.LST", "GMQ * Galaxy Mail Quiz\r\n");
    Write("c/TG/TEXT/WELCOME.ANS", "welcome\r\n");
  }
  void TearDown() override {
    if (!mount_.empty()) RunSubprocess({"umount", mount_}, "", {});
    BbsDir::TearDown();
  }

  // Runs quorvel in the main directory, with drive C mapped by its variable
  // or found by the ancestor rule.
  RunResult RunIn(const std::string& output_name, bool mapped) const {
    std::map<std::string, std::string> env;
    if (mapped) env["QUORVEL_DRIVE_C"] = (dir_ / "c").string();
    return Run(QUORVEL_BIN, {output_name}, "", env, "c/TG");
  }

  // Every entry of the tree with its bytes and its time of last change, so
  // that a file rewritten with the same bytes shows too.
  std::map<std::string, std::string> Entries() const {
    std::map<std::string, std::string> entries;
    for (const auto& [name, bytes] : Snapshot()) {
      std::error_code ec;
      auto when = fs::last_write_time(Path(name), ec);
      entries[name] =
          bytes + "@" + std::to_string(when.time_since_epoch().count());
    }
    return entries;
  }

 public:
  using BbsDir::Path;
  using BbsDir::Write;
  std::string mount_;  // a bind mount to undo, if one was made
};

class KeptName;

struct RefusedCase {
  std::string what;
  std::string output_name;  // as typed; the line names it upper-cased
  std::string ending;       // kBbs, kQuorvel or kDirectory
  bool mapped = true;       // drive C by its variable, else by the ancestors
  // Puts what the case needs in place; "" when done, else why the host
  // cannot make it.
  std::function<std::string(KeptName&)> arrange = nullptr;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.what; }

class KeptName : public ReportName,
                 public ::testing::WithParamInterface<RefusedCase> {};

// Each name ends the run at once with the one line naming it, exit code 2,
// and every file of the tree as it was: none made, none removed, none
// rewritten.
TEST_P(KeptName, IsRefusedAndNothingChanges) {
  const RefusedCase& c = GetParam();
  if (!c.mapped && ThisHost() == HostKind::kWindows)
    GTEST_SKIP() << "on Windows an unmapped C: is the host's own drive; "
                    "there is no ancestor rule";
  if (c.arrange) {
    std::string why = c.arrange(*this);
    if (!why.empty()) GTEST_SKIP() << why;
  }
  auto before = Entries();
  RunResult run = RunIn(c.output_name, c.mapped);
  EXPECT_EQ(LastLine(run), kRefused + Upper(c.output_name) + c.ending)
      << run.output;
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(Entries(), before);
}

// A file of quorvel's or qvset's in the main directory before the run.
std::function<std::string(KeptName&)> Existing(const std::string& name) {
  return [name](KeptName& dir) {
    dir.Write("c/TG/" + name, "kept\r\n");
    return std::string();
  };
}

std::function<std::string(KeptName&)> Symlink(const std::string& target,
                                              const std::string& link) {
  return [target, link](KeptName& dir) {
    std::error_code ec;
    fs::create_symlink(target, dir.Path(link), ec);
    return ec ? "no symbolic links here: " + ec.message() : std::string();
  };
}

std::vector<RefusedCase> KeptFiles() {
  std::vector<RefusedCase> cases = {
      {"config.tg as the BBS spells it", "CONFIG.TG", kBbs},
      {"config.tg in lower case", "config.tg", kBbs},
      {"config.tg in mixed case", "Config.Tg", kBbs},
      {"config.tg by drive letter, drive mapped", "C:\\TG\\CONFIG.TG", kBbs},
      {"config.tg by drive letter, drive found above", "C:\\TG\\CONFIG.TG",
       kBbs, false},
      {"config.tg by drive letter and forward slashes", "c:/tg/config.tg",
       kBbs},
      {"config.tg from the text directory", "TEXT\\..\\config.tg", kBbs},
      {"config.tg through a symbolic link", "TEXT\\CFG.LNK", kBbs, true,
       Symlink("../CONFIG.TG", "c/TG/TEXT/CFG.LNK")},
      {"config.tg through a hard link", "TEXT\\CFG.HRD", kBbs, true,
       [](KeptName& dir) {
         std::error_code ec;
         fs::create_hard_link(dir.Path("c/TG/CONFIG.TG"),
                              dir.Path("c/TG/TEXT/CFG.HRD"), ec);
         return ec ? "no hard links here: " + ec.message() : std::string();
       }},
      {"config.tg through a bind mount of the main directory",
       "..\\MNT\\CONFIG.TG", kBbs, true,
       [](KeptName& dir) -> std::string {
         if (ThisHost() == HostKind::kWindows) return "no bind mounts here";
         fs::create_directories(dir.Path("c/MNT"));
         std::string mnt = dir.Path("c/MNT").string();
         if (RunSubprocess({"mount", "--bind", dir.Path("c/TG").string(), mnt},
                           "", {})
                 .exit_code != 0)
           return "no bind mount can be made here";
         dir.mount_ = mnt;
         return "";
       }},
      {"the log as config.tg names it", "C:\\TG\\LOGS\\SYSOP.LOG", kBbs},
      {"the log as config.tg names it, drive found above",
       "c:\\tg\\logs\\sysop.log", kBbs, false},
      {"the log by a relative name", "LOGS/sysop.log", kBbs},
      {"the log by a relative DOS name", "logs\\Sysop.Log", kBbs},
      {"the log through a symbolic link", "TEXT\\LOG.LNK", kBbs, true,
       Symlink("../LOGS/SYSOP.LOG", "c/TG/TEXT/LOG.LNK")},
      {"the door list", "quorvel.lst", kQuorvel},
      {"the door list by drive letter", "C:\\TG\\QUORVEL.LST", kQuorvel},
      {"the report's work file in the text directory", "TEXT\\QUORVEL.RPW",
       kQuorvel},
      {"the report's work file in lower case", "text/quorvel.rpw", kQuorvel},
      {"the report's work file in a directory not made", "NOWHERE\\Quorvel.Rpw",
       kQuorvel},
      {"the report's work file left in the text directory",
       "C:\\TG\\TEXT\\QUORVEL.RPW", kQuorvel, true,
       [](KeptName& dir) {
         dir.Write("c/TG/TEXT/QUORVEL.RPW", "left by a stopped run");
         return std::string();
       }},
      {"the current directory", ".", kDirectory},
      {"drive C alone: its current directory", "c:", kDirectory},
      {"drive C alone, drive found above", "C:", kDirectory, false},
      {"the main directory by drive letter", "C:\\TG", kDirectory},
      {"the text directory", "text", kDirectory},
      {"the text directory with a trailing slash", "TEXT\\", kDirectory},
      {"the parent directory", "..", kDirectory},
  };
  // Each file of quorvel's and qvset's, not there yet (upper case, while
  // the program names it in lower case) and there.
  for (const char* name :
       {"quorvel.dax", "quorvel.tmp", "quorvel.dmf", "quorvel.dmt",
        "quorvel.dab", "quorvel.dbw", "quorvel.bak", "quorvel.lsw",
        "quorvel.bkw", "quorvel.dhy", "quorvel.dhw", "quorvel.dhx"}) {
    std::string what = name;
    cases.push_back({what + " not there yet", Upper(name), kQuorvel});
    cases.push_back({what + " by drive letter, not there yet",
                     "C:\\TG\\" + Upper(name), kQuorvel});
    cases.push_back(
        {what + " there", name, kQuorvel, true, Existing(Upper(name))});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Kept, KeptName, ::testing::ValuesIn(KeptFiles()),
    [](const ::testing::TestParamInfo<RefusedCase>& param_info) {
      std::string name;
      for (char c : param_info.param.what)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// Names that only look like kept ones still get the report, and a run
// that completes leaves the kept files in place.
TEST_F(ReportName, NamesBesideTheKeptFilesStillGetTheReport) {
  for (const char* name :
       {"C:\\TG\\TEXT\\LOGON.MSG", "out.txt", "TEXT\\CONFIG.TG",
        "TEXT\\QUORVEL.DAX", "LOGS\\QUORVEL.LST", "quorvel.rp", "config.tgx",
        "TEXT\\SYSOP.LOG"}) {
    SCOPED_TRACE(name);
    RunResult run = RunIn(name, true);
    EXPECT_EQ(LastLine(run), "\xFE complete") << run.output;
    EXPECT_EQ(run.exit_code, 0);
  }
  for (const char* report :
       {"c/TG/TEXT/LOGON.MSG", "c/TG/OUT.TXT", "c/TG/TEXT/CONFIG.TG",
        "c/TG/TEXT/QUORVEL.DAX", "c/TG/LOGS/QUORVEL.LST", "c/TG/QUORVEL.RP",
        "c/TG/CONFIG.TGX", "c/TG/TEXT/SYSOP.LOG"}) {
    EXPECT_NE(Contents(report).find("Telegard Door Usage"), std::string::npos)
        << report;
  }
  EXPECT_EQ(Contents("c/TG/CONFIG.TG"), ConfigBytes("C:\\TG\\LOGS\\"));
  EXPECT_EQ(Contents("c/TG/LOGS/SYSOP.LOG"),
            "09:00 Sue ran GMQ\r\n(Spent 00:19:15)\r\n");
  EXPECT_EQ(Contents("c/TG/QUORVEL.LST"), "GMQ * Galaxy Mail Quiz\r\n");
}

}  // namespace
}  // namespace quorvel::testing
