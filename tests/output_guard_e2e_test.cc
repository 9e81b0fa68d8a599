// quorvel refuses a report name that stands for a file the BBS or the
// programs read or keep, or for a directory, however the name is spelt: it
// says so in one line, ends with exit code 2 and has changed no file. Any
// other name still gets its report.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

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
const char kNotRegular[] = ", which is not a regular file; nothing was done";
const char kForeignLink[] =
    ", which is or passes through a symbolic link that another user owns, and "
    "a run as root follows none; nothing was done";
const char kWorkIsDirectory[] =
    ", as quorvel.rpw beside it is a directory; remove that directory; nothing "
    "was done";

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
  RunResult RunIn(const std::string& output_name, bool mapped,
                  const std::string& drive_d = "") const {
    std::map<std::string, std::string> env;
    if (mapped) env["QUORVEL_DRIVE_C"] = (dir_ / "c").string();
    if (!drive_d.empty()) env["QUORVEL_DRIVE_D"] = (dir_ / drive_d).string();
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
  // Drive D's directory under the temporary directory, "" for none.
  std::string drive_d = "";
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
  RunResult run = RunIn(c.output_name, c.mapped, c.drive_d);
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

// The main directory mounted a second time at c/MNT.
std::string BindMount(KeptName& dir) {
  if (ThisHost() == HostKind::kWindows) return "no bind mounts here";
  fs::create_directories(dir.Path("c/MNT"));
  std::string mnt = dir.Path("c/MNT").string();
  if (RunSubprocess({"mount", "--bind", dir.Path("c/TG").string(), mnt}, "", {})
          .exit_code != 0)
    return "no bind mount can be made here (it takes root)";
  dir.mount_ = mnt;
  return "";
}

// A run that drops a door: quorvel.dax holds OLD, which the list no longer
// names, and the day marker is of an earlier day.
std::string Dropping(KeptName& dir) {
  dir.Write("c/TG/QUORVEL.DAX", Slot("GMQ", 4, 159) + Slot("OLD", 9, 90));
  dir.Write("c/TG/QUORVEL.DMF", "12-19-2026\r\n");
  return "";
}

// Each arrangement in turn; the first that cannot be made skips the case.
std::function<std::string(KeptName&)> All(
    std::vector<std::function<std::string(KeptName&)>> steps) {
  return [steps](KeptName& dir) {
    for (const auto& step : steps) {
      std::string why = step(dir);
      if (!why.empty()) return why;
    }
    return std::string();
  };
}

// A FIFO, a socket or a character device (like /dev/null) made at `path`.
enum class Special { kFifo, kSocket, kCharDevice };

std::function<std::string(KeptName&)> Make(Special kind,
                                           const std::string& path) {
  return [kind, path](KeptName& dir) -> std::string {
#ifdef _WIN32
    (void)kind;
    (void)dir;
    (void)path;
    return "no FIFOs, sockets or device nodes on Windows";
#else
    std::string host = dir.Path(path).string();
    switch (kind) {
      case Special::kFifo:
        return ::mkfifo(host.c_str(), 0644) == 0 ? "" : "mkfifo failed";
      case Special::kSocket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (host.size() >= sizeof address.sun_path) return "path too long";
        host.copy(address.sun_path, host.size());
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) return "no sockets here";
        int rc =
            ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::close(fd);
        return rc == 0 ? "" : "a socket cannot be bound here";
      }
      case Special::kCharDevice:
        // The numbers of /dev/null, in a node of the test's own.
        return ::mknod(host.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0
                   ? ""
                   : "no device node can be made here (it takes root)";
    }
    return "?";
#endif
  };
}

// A symbolic link owned by nobody (65534), for a run as root.
std::function<std::string(KeptName&)> ForeignSymlink(const std::string& target,
                                                     const std::string& link) {
  return [target, link](KeptName& dir) -> std::string {
#ifdef _WIN32
    (void)dir;
    return "no run as root on Windows";
#else
    if (::geteuid() != 0) return "the programs do not run as root here";
    std::error_code ec;
    fs::create_symlink(target, dir.Path(link), ec);
    if (ec) return "no symbolic links here: " + ec.message();
    if (::lchown(dir.Path(link).c_str(), 65534, 65534) != 0)
      return "the link cannot be given to nobody";
    return "";
#endif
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
    // Reached another way, not there yet: the run would make it.
    cases.push_back(
        {what + " through a dangling link", "TEXT\\LOGON.MSG", kQuorvel, true,
         Symlink(std::string("../") + name, "c/TG/TEXT/LOGON.MSG")});
    cases.push_back({what + " through a link to the main directory",
                     "TEXT\\UP\\" + Upper(name), kQuorvel, true,
                     Symlink("..", "c/TG/TEXT/UP")});
    cases.push_back({what + " under a bind mount of the main directory",
                     "..\\MNT\\" + Upper(name), kQuorvel, true, BindMount});
    cases.push_back({what + " on a second drive on a bind mount",
                     "D:\\" + Upper(name), kQuorvel, true, BindMount, "c/MNT"});
    cases.push_back({what + " on a second drive on a link",
                     std::string("d:\\") + name, kQuorvel, true,
                     Symlink("TG", "c/ALIAS"), "c/ALIAS"});
  }
  // A run that drops a door makes quorvel.dab and rolls up the day.
  for (const char* name : {"quorvel.dab", "quorvel.dax", "quorvel.dmf"}) {
    std::string what = std::string(name) + ", a run that drops a door";
    cases.push_back(
        {what + ", through a link", "TEXT\\LOGON.MSG", kQuorvel, true,
         All({Dropping,
              Symlink(std::string("../") + name, "c/TG/TEXT/LOGON.MSG")})});
    cases.push_back({what + ", on a second drive on a bind mount",
                     "D:\\" + Upper(name), kQuorvel, true,
                     All({Dropping, BindMount}), "c/MNT"});
  }
  const std::vector<RefusedCase> more = {
      {"a link to an existing quorvel.rpw", "TEXT\\LOGON.MSG", kQuorvel, true,
       All({Existing("TEXT/QUORVEL.RPW"),
            Symlink("QUORVEL.RPW", "c/TG/TEXT/LOGON.MSG")})},
      {"a link to quorvel.rpw in another directory", "TEXT\\LOGON.MSG",
       kQuorvel, true, Symlink("../LOGS/quorvel.rpw", "c/TG/TEXT/LOGON.MSG")},
      // The work file's name as the run spells it.
      {"quorvel.rpw beside the report a directory", "TEXT\\LOGON.MSG",
       kWorkIsDirectory, true,
       [](KeptName& dir) {
         fs::create_directories(dir.Path("c/TG/TEXT/quorvel.rpw"));
         return std::string();
       }},
      {"a FIFO", "TEXT\\PIPE", kNotRegular, true,
       Make(Special::kFifo, "c/TG/TEXT/PIPE")},
      {"a link to a FIFO", "TEXT\\PIPE.LNK", kNotRegular, true,
       All({Make(Special::kFifo, "c/TG/TEXT/PIPE"),
            Symlink("PIPE", "c/TG/TEXT/PIPE.LNK")})},
      {"a socket", "TEXT\\SOCK", kNotRegular, true,
       Make(Special::kSocket, "c/TG/TEXT/SOCK")},
      {"a character device", "TEXT\\NULDEV", kNotRegular, true,
       Make(Special::kCharDevice, "c/TG/TEXT/NULDEV")},
      {"a link to a character device", "TEXT\\DEV.LNK", kNotRegular, true,
       All({Make(Special::kCharDevice, "c/TG/TEXT/NULDEV"),
            Symlink("NULDEV", "c/TG/TEXT/DEV.LNK")})},
      {"as root, a link another user owns", "TEXT\\LOGON.MSG", kForeignLink,
       true,
       All({Existing("ROOT.TXT"),
            ForeignSymlink("../ROOT.TXT", "c/TG/TEXT/LOGON.MSG")})},
      {"as root, another user's link to nothing yet", "TEXT\\LOGON.MSG",
       kForeignLink, true,
       ForeignSymlink("../../ELSEWHERE.TXT", "c/TG/TEXT/LOGON.MSG")},
      {"as root, a directory link another user owns on the way",
       "UP\\TEXT\\LOGON.MSG", kForeignLink, true,
       ForeignSymlink(".", "c/TG/UP")},
  };
  cases.insert(cases.end(), more.begin(), more.end());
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

namespace quorvel::testing {
namespace {

// A link is followed once, to the file it leads to, which gets the report;
// the link stays. As root a link root owns is followed too: only another
// user's link is refused.
TEST_F(ReportName, ALinkLeadsTheReportToItsTarget) {
  fs::create_directories(Path("c/TG/OTHER"));
  std::error_code ec;
  fs::create_symlink("../OTHER/REPORT.TXT", Path("c/TG/TEXT/LOGON.MSG"), ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  RunResult run = RunIn("TEXT\\LOGON.MSG", true);
  EXPECT_EQ(LastLine(run), "\xFE complete") << run.output;
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(Contents("c/TG/OTHER/REPORT.TXT").find("Telegard Door Usage"),
            std::string::npos);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path("c/TG/TEXT/LOGON.MSG"))));
}

}  // namespace
}  // namespace quorvel::testing
