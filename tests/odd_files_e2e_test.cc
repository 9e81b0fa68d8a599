// quorvel among files that are not what they should be: FIFOs, links,
// empty files the BBS is about to write, read-only files and directories.
// It deletes only what it made, writes through no link it did not expect,
// and says in one line what stopped it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "platform/subprocess.h"
#include "tests/e2e_support.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;

const char kToday[] = "2026-12-20 10:00:00";
const char kLog[] = "09:00 Sue ran GMQ\r\n(Spent 00:19:15)\r\n";

class OddFiles : public BbsDir {
 protected:
  void SetUp() override {
    BbsDir::SetUp();
    WriteConfig("", "LOGS/");
    Write("LOGS/sysop.log", kLog);
    Write("quorvel.lst", "GMQ * Galaxy Mail Quiz\r\n");
    Write("quorvel.dax", Slot("GMQ", 5, 50));
    Write("quorvel.dmf", "12-19-2026\r\n");
  }
  void TearDown() override {
    if (!read_only_mount_.empty())
      RunSubprocess({"umount", read_only_mount_}, "", {});
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ec)) {
      if (entry.is_directory(ec))
        fs::permissions(entry.path(), fs::perms::owner_all,
                        fs::perm_options::add, ec);
    }
    BbsDir::TearDown();
  }

  static std::string LastLine(const RunResult& run) {
    std::string out = run.output;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out.substr(out.rfind('\n') + 1);
  }

  // Whether a FIFO could be made (not every host has them).
  bool MakeFifo(const std::string& relative) {
    fs::remove(Path(relative));
    return RunSubprocess({"mkfifo", Path(relative).string()}, "", {})
               .exit_code == 0;
  }

  // Makes a directory of the tree read-only for this process, also as
  // root, whom permission bits do not stop: then through a read-only bind
  // mount. Gives the reason when neither works.
  std::string MakeReadOnly(const std::string& relative) {
    fs::path dir = relative.empty() ? dir_ : Path(relative);
    fs::permissions(dir,
                    fs::perms::owner_write | fs::perms::group_write |
                        fs::perms::others_write,
                    fs::perm_options::remove);
    if (StillWritable(dir)) {
      fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
      std::string path = dir.string();
      if (RunSubprocess({"mount", "--bind", path, path}, "", {}).exit_code != 0)
        return "permission bits do not stop this user, and no bind mount";
      read_only_mount_ = path;
      if (RunSubprocess({"mount", "-o", "remount,bind,ro", path}, "", {})
              .exit_code != 0)
        return "the bind mount could not be made read-only";
    }
    return StillWritable(dir) ? "the directory stays writable" : "";
  }

  static bool StillWritable(const fs::path& dir) {
    fs::path probe = dir / "probe.tmp";
    bool made = static_cast<bool>(std::ofstream(probe));
    std::error_code ec;
    fs::remove(probe, ec);
    return made;
  }

  std::string read_only_mount_;
};

class OddInput;

struct OddCase {
  const char* what;
  // Puts the odd thing in place; false when the host cannot make it.
  std::function<bool(OddInput&)> arrange;
  std::string last_line;
  int exit_code;
};

void PrintTo(const OddCase& c, std::ostream* out) { *out << c.what; }

class OddInput : public OddFiles,
                 public ::testing::WithParamInterface<OddCase> {
 public:
  using BbsDir::Path;
  using BbsDir::Write;
  using OddFiles::MakeFifo;
};

// Each case ends with its one line and leaves every file as it was, the
// odd one included.
TEST_P(OddInput, IsNamedAndLeftAlone) {
  const OddCase& c = GetParam();
  if (!c.arrange(*this)) GTEST_SKIP() << "this host cannot make " << c.what;
  auto before = Snapshot();
  RunResult run = RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
  EXPECT_EQ(LastLine(run), c.last_line) << run.output;
  EXPECT_EQ(Snapshot(), before);
}

const char kNotRegular[] = " is not a regular file; left alone";

INSTANTIATE_TEST_SUITE_P(
    OddFiles, OddInput,
    ::testing::Values(
        OddCase{"an empty log the BBS just rotated",
                [](OddInput& dir) {
                  dir.Write("LOGS/sysop.log", "");
                  return true;
                },
                "quorvel !(fatal-003) : LOGS/sysop.log is 0 length", 2},
        OddCase{"an empty config.tg",
                [](OddInput& dir) {
                  dir.Write("config.tg", "");
                  return true;
                },
                "quorvel !(fatal-02): config.tg is 0 length", 2},
        OddCase{
            "a FIFO as the log",
            [](OddInput& dir) { return dir.MakeFifo("LOGS/sysop.log"); },
            std::string("quorvel !(fatal-008) : LOGS/sysop.log") + kNotRegular,
            1},
        OddCase{"a FIFO as config.tg",
                [](OddInput& dir) { return dir.MakeFifo("config.tg"); },
                std::string("quorvel !(fatal-008) : config.tg") + kNotRegular,
                1},
        OddCase{"a FIFO as the day marker",
                [](OddInput& dir) { return dir.MakeFifo("quorvel.dmf"); },
                "quorvel !(fatal-008) : open quorvel.dmf: not a regular file; "
                "left alone",
                1},
        OddCase{
            "a link to /dev/zero as the log",
            [](OddInput& dir) {
              fs::remove(dir.Path("LOGS/sysop.log"));
              std::error_code ec;
              fs::create_symlink("/dev/zero", dir.Path("LOGS/sysop.log"), ec);
              return !ec && fs::exists("/dev/zero");
            },
            std::string("quorvel !(fatal-008) : LOGS/sysop.log") + kNotRegular,
            1},
        OddCase{"a link that leads nowhere as the door list",
                [](OddInput& dir) {
                  fs::remove(dir.Path("quorvel.lst"));
                  std::error_code ec;
                  fs::create_symlink("gone.lst", dir.Path("quorvel.lst"), ec);
                  return !ec;
                },
                std::string("quorvel !(fatal-008) : quorvel.lst") + kNotRegular,
                1}),
    [](const ::testing::TestParamInfo<OddCase>& param_info) {
      std::string name;
      for (const char* p = param_info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// A link left under a case variant of the work file's name is removed, not
// written through: the totals stay a file of their own, the link's target
// is untouched.
TEST_F(OddFiles, WorkFileIsNeverWrittenThroughALink) {
  Write("victim.txt", "not the totals\r\n");
  Write("QUORVEL.TMP", "left by a stopped run");
  std::error_code ec;
  fs::create_symlink("victim.txt", Path("Quorvel.tmp"), ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  RunResult run = RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(LastLine(run), "\xFE complete") << run.output;
  EXPECT_EQ(Read("victim.txt"), "not the totals\r\n");
  EXPECT_FALSE(fs::is_symlink(Path("quorvel.dax")));
  EXPECT_EQ(Read("quorvel.dax"), Slot("GMQ", 6, 82));
  for (const char* left : {"QUORVEL.TMP", "Quorvel.tmp", "quorvel.tmp"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path(left)))) << left;
}

// A directory standing under the name of a work file, or of the kept
// totals, is named with what to do, on a same-day run and on a new day,
// with a door to drop; nothing stored changes.
TEST_F(OddFiles, DirectoryUnderAFileOfTheRunIsNamedWithWhatToDo) {
  const std::string work =
      " is not a file (a directory?) and stands where a work file must be "
      "made; move it out of the way and run again";
  const struct {
    const char* name;
    std::string line;
  } cases[] = {
      {"quorvel.tmp", "quorvel.tmp" + work},
      {"quorvel.dmt", "quorvel.dmt" + work},
      {"quorvel.dbw", "quorvel.dbw" + work},
      {"quorvel.dab",
       "quorvel.dab is not a file (a directory?); move it out of the way and "
       "run again"},
  };
  Write("quorvel.dax", Slot("GMQ", 5, 50) + Slot("OLD", 1, 1));
  for (const auto& c : cases) {
    for (const char* marker : {"12-19-2026\r\n", "12-20-2026\r\n"}) {
      SCOPED_TRACE(std::string(c.name) + " " + marker);
      Write("quorvel.dmf", marker);
      fs::create_directory(Path(c.name));
      auto before = Snapshot();
      RunResult run = RunQuorvel({"out.txt"}, kToday);
      EXPECT_EQ(run.exit_code, 1) << run.output;
      EXPECT_EQ(LastLine(run), "quorvel !(fatal-008) : " + c.line);
      EXPECT_EQ(Snapshot(), before);
      fs::remove(Path(c.name));
    }
  }
}

// A report name that is a link has its target replaced; the link stays.
TEST_F(OddFiles, ReportThroughALinkReplacesItsTarget) {
  Write("text/LOGON.MSG", "yesterday's report\r\n");
  std::error_code ec;
  fs::create_symlink("text/LOGON.MSG", Path("OUT.TXT"), ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  RunResult run = RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(LastLine(run), "\xFE complete") << run.output;
  EXPECT_TRUE(fs::is_symlink(Path("OUT.TXT")));
  EXPECT_NE(Contents("text/LOGON.MSG").find("Galaxy Mail Quiz"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(Path("text/quorvel.rpw")));
}

// Read-only input files are only read, so they serve as well.
TEST_F(OddFiles, ReadOnlyInputFilesStillServe) {
  for (const char* name : {"config.tg", "LOGS/sysop.log", "quorvel.lst"})
    fs::permissions(Path(name), fs::perms::owner_read | fs::perms::group_read |
                                    fs::perms::others_read);
  RunResult run = RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(LastLine(run), "\xFE complete") << run.output;
  EXPECT_EQ(Read("quorvel.dax"), Slot("GMQ", 6, 82));
}

// A BBS directory the run may not write: one line, nothing changed.
TEST_F(OddFiles, ReadOnlyDirectoryChangesNothing) {
  auto before = Snapshot();
  std::string why = MakeReadOnly("");
  if (!why.empty()) GTEST_SKIP() << why;
  RunResult run = RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_EQ(LastLine(run).rfind("quorvel !(fatal-008) : create ", 0), 0u)
      << run.output;
  EXPECT_EQ(run.output.find("quorvel !("), run.output.rfind("quorvel !("));
  EXPECT_EQ(Snapshot(), before);
}

// A missing log in a directory the run may not write is a missing log.
TEST_F(OddFiles, MissingLogInAReadOnlyDirectoryIsFatal003) {
  fs::remove(Path("LOGS/sysop.log"));
  std::string why = MakeReadOnly("LOGS");
  if (!why.empty()) GTEST_SKIP() << why;
  RunResult run = RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(LastLine(run), "quorvel !(fatal-003) : LOGS/sysop.log is 0 length");
}

}  // namespace
}  // namespace quorvel::testing
