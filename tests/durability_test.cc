// Every file the programs replace is forced to the disk before it is renamed
// into place, and its directory after. The C library's fsync and rename are
// wrapped here and their calls recorded in order, so what is watched is the
// host file layer the programs really use, down to its system calls.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dos_find.h"
#include "platform/dos_fs.h"
#include "platform/screen.h"
#include "setup/program.h"
#include "stats/program.h"
#include "tests/e2e_support.h"
#include "tests/fixed_clock.h"
#include "tests/menu_bytes.h"
#include "tests/temp_cwd.h"

namespace {

struct Event {
  enum Kind { kSync, kRename } kind;
  std::string path;  // absolute; for a rename the name it had
  std::string to;    // for a rename
  bool directory = false;
  long long size = 0;  // of the file synced, or renamed, at that moment
};

std::mutex events_mutex;
bool recording = false;
std::vector<Event> events;

std::string Absolute(const char* path) {
  if (path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
}

template <typename Fn>
Fn Real(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto real = Real<int (*)(int)>("fsync");
  int rc = real(fd);
  std::lock_guard<std::mutex> hold(events_mutex);
  if (!recording) return rc;
  char path[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
  struct stat st {};
  ::fstat(fd, &st);
  events.push_back({Event::kSync, n > 0 ? std::string(path, size_t(n)) : "?",
                    "", S_ISDIR(st.st_mode), (long long)st.st_size});
  return rc;
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto real = Real<int (*)(const char*, const char*)>("rename");
  {
    std::lock_guard<std::mutex> hold(events_mutex);
    struct stat st {};
    if (recording && ::lstat(from, &st) == 0)
      events.push_back({Event::kRename, Absolute(from), Absolute(to), false,
                        (long long)st.st_size});
  }
  return real(from, to);
}

namespace {

// The path of `name` in the directory of descriptor `dir`.
std::string AtPath(int dir, const char* name) {
  if (name[0] == '/' || dir == AT_FDCWD) return Absolute(name);
  char path[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string(dir);
  ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
  if (n <= 0) return "?";
  return std::string(path, size_t(n)) + "/" + name;
}

}  // namespace

extern "C" int renameat(int from_dir, const char* from, int to_dir,
                        const char* to) noexcept {
  static const auto real =
      Real<int (*)(int, const char*, int, const char*)>("renameat");
  {
    std::lock_guard<std::mutex> hold(events_mutex);
    struct stat st {};
    if (recording && ::fstatat(from_dir, from, &st, AT_SYMLINK_NOFOLLOW) == 0)
      events.push_back({Event::kRename, AtPath(from_dir, from),
                        AtPath(to_dir, to), false, (long long)st.st_size});
  }
  return real(from_dir, from, to_dir, to);
}

namespace quorvel::testing {
namespace {

std::string DirectoryOf(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

class Durability : public TempCwd {
 public:
  using TempCwd::Write;

 protected:
  void SetUp() override {
    TempCwd::SetUp();
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    here_ = cwd;
    if (::access("/proc/self/fd", F_OK) != 0)
      GTEST_SKIP() << "no /proc/self/fd here to name a synced descriptor";
  }

  // The calls of the file layer while `run` goes on.
  std::vector<Event> Record(const std::function<int()>& run) {
    {
      std::lock_guard<std::mutex> hold(events_mutex);
      events.clear();
      recording = true;
    }
    int code = run();
    std::lock_guard<std::mutex> hold(events_mutex);
    recording = false;
    EXPECT_EQ(code, 0) << screen_.output();
    return events;
  }

 public:
  int RunQuorvel(const std::string& report, const char* when) {
    FixedClock clock(when);
    StatsEnv env{host_.get(), &screen_, &clock};
    return RunStats(" " + report, env);
  }

  int RunQvset() {
    auto find = MakeHostFind();
    return RunSetup({host_.get(), find.get(), &screen_});
  }

 protected:
  void ArrangeBbs() {
    std::string config(400, '\0');
    config[242] = 6;
    config.replace(243, 6, "MENUS\\");
    Write("config.tg", config);
    Write("sysop.log",
          "ran GMQ\r\n(Spent 00:19:15)\r\nran WH\r\n(Spent 00:05:30)\r\n");
    Write("quorvel.lst", "GMQ * Galaxy Mail Quiz\r\nWH * Word Hunt\r\n");
    Write("quorvel.dax", Slot("WH", 7, 70) + Slot("GMQ", 5, 50));
    Write("quorvel.dmf", "12-19-2026\r\n");
    std::filesystem::create_directory("TEXT");
    Write("TEXT/OUT.TXT", "an older report\r\n");
    std::filesystem::create_directory("MENUS");
    Write("MENUS/MAIN.MNU", MenuFileBytes(MenuRecord("Chess", "DX", "CHESS") +
                                          MenuRecord("Word Hunt", "DX", "WH")));
  }

  std::unique_ptr<DosFs> host_ = MakeHostFs();
  RecordingScreen screen_;
  std::string here_;
};

// Each rename recorded puts a file in place that was synced after its last
// write, and its directory is synced after the rename.
void ExpectSyncedAroundEachRename(const std::vector<Event>& log) {
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].kind != Event::kRename) continue;
    const Event& rename = log[i];
    SCOPED_TRACE(rename.path + " -> " + rename.to);
    const Event* synced = nullptr;
    for (size_t j = 0; j < i; ++j)
      if (log[j].kind == Event::kSync && log[j].path == rename.path)
        synced = &log[j];
    ASSERT_NE(synced, nullptr) << "renamed without a sync";
    EXPECT_EQ(synced->size, rename.size) << "written after its sync";
    bool directory_synced = false;
    for (size_t k = i + 1; k < log.size(); ++k)
      directory_synced |= log[k].kind == Event::kSync && log[k].directory &&
                          log[k].path == DirectoryOf(rename.to);
    EXPECT_TRUE(directory_synced) << "its directory is not synced after";
  }
}

struct RunCase {
  const char* what;
  // The run, after ArrangeBbs and whatever it changes first.
  std::function<int(Durability&)> run;
  std::vector<std::pair<std::string, std::string>> renames;  // work, file
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.what; }

class EveryWorkFile : public Durability,
                      public ::testing::WithParamInterface<RunCase> {};

TEST_P(EveryWorkFile, IsSyncedBeforeItsRenameAndItsDirectoryAfter) {
  const RunCase& c = GetParam();
  ArrangeBbs();
  std::vector<Event> log = Record([&] { return c.run(*this); });
  ExpectSyncedAroundEachRename(log);
  for (const auto& [work, file] : c.renames) {
    bool seen = false;
    for (const Event& e : log)
      seen |= e.kind == Event::kRename && e.path == here_ + "/" + work &&
              e.to == here_ + "/" + file;
    EXPECT_TRUE(seen) << work << " -> " << file << " not renamed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, EveryWorkFile,
    ::testing::Values(
        RunCase{"quorvel on a new day",
                [](Durability& bbs) {
                  return bbs.RunQuorvel("text\\out.txt", "2026-12-20 10:00:00");
                },
                {{"quorvel.tmp", "quorvel.dax"},
                 {"quorvel.dmt", "quorvel.dmf"},
                 {"quorvel.ruw", "quorvel.rup"},
                 {"TEXT/quorvel.rpw", "TEXT/OUT.TXT"}}},
        RunCase{"quorvel on the same day, a door gone from the list",
                [](Durability& bbs) {
                  bbs.Write("quorvel.dmf", "12-20-2026\r\n");
                  bbs.Write("quorvel.lst", "WH * Word Hunt\r\n");
                  return bbs.RunQuorvel("text\\out.txt", "2026-12-20 10:00:00");
                },
                {{"quorvel.dbw", "quorvel.dab"},
                 {"quorvel.tmp", "quorvel.dax"},
                 {"TEXT/quorvel.rpw", "TEXT/OUT.TXT"}}},
        RunCase{"quorvel on a new day, a door back from quorvel.dab and one "
                "gone",
                [](Durability& bbs) {
                  bbs.Write("quorvel.dab", Slot("CHESS", 3, 30));
                  bbs.Write("quorvel.lst",
                            "CHESS * Chess\r\nGMQ * Galaxy Mail Quiz\r\n");
                  return bbs.RunQuorvel("text\\out.txt", "2026-12-20 10:00:00");
                },
                {{"quorvel.dbw", "quorvel.dab"},
                 {"quorvel.tmp", "quorvel.dax"},
                 {"quorvel.dmt", "quorvel.dmf"},
                 {"TEXT/quorvel.rpw", "TEXT/OUT.TXT"}}},
        RunCase{
            "qvset over an edited list",
            [](Durability& bbs) { return bbs.RunQvset(); },
            {{"quorvel.bkw", "quorvel.bak"}, {"quorvel.lsw", "quorvel.lst"}}}),
    [](const ::testing::TestParamInfo<RunCase>& param_info) {
      std::string name;
      for (const char* p = param_info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

struct FileState {
  ino_t inode = 0;
  long long mtime_ns = 0;
};

FileState StateOf(const char* name) {
  struct stat st {};
  EXPECT_EQ(::stat(name, &st), 0) << name;
  return {st.st_ino,
          (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

// A run on the day of the marker whose totals need no change leaves the
// totals file as it is: no work file, no rename, not a byte written.
TEST_F(Durability, SameDayRunThatChangesNothingLeavesTheTotalsAlone) {
  ArrangeBbs();
  const std::string stored = Slot("GMQ", 5, 50) + Slot("WH", 7, 70);
  Write("quorvel.dax", stored);
  Write("quorvel.dmf", "12-20-2026\r\n");
  const struct timeval long_ago[2] = {{946684800, 0}, {946684800, 0}};
  ASSERT_EQ(::utimes("quorvel.dax", long_ago), 0);
  FileState before = StateOf("quorvel.dax");
  std::vector<Event> log =
      Record([&] { return RunQuorvel("out.txt", "2026-12-20 10:00:00"); });
  FileState after = StateOf("quorvel.dax");
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(after.mtime_ns, before.mtime_ns);
  EXPECT_EQ(Read("quorvel.dax"), stored);
  EXPECT_FALSE(Exists("quorvel.tmp"));
  for (const Event& e : log) {
    for (const std::string& name : {e.path, e.to})
      EXPECT_TRUE(name != here_ + "/quorvel.dax" &&
                  name != here_ + "/quorvel.tmp")
          << (e.kind == Event::kSync ? "sync " : "rename ") << name;
  }
}

// The report is replaced through a work file, which takes the mode of the
// report it replaces.
TEST_F(Durability, ReplacedReportKeepsItsMode) {
  ArrangeBbs();
  for (mode_t mode : {0640, 0600, 0604}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod("TEXT/OUT.TXT", mode), 0);
    ASSERT_EQ(RunQuorvel("text\\out.txt", "2026-12-20 10:00:00"), 0)
        << screen_.output();
    struct stat st {};
    ASSERT_EQ(::stat("TEXT/OUT.TXT", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_NE(Contents("TEXT/OUT.TXT"), "an older report\r\n");
  }
}

// A night's roll-up forces the history to the disk once, before its new
// roll-up record goes over the one that holds the last night's history
// lines, and with those lines in it; its own lines are written after, not
// forced. The nightly run makes no other forced write for the history.
TEST_F(Durability, HistoryIsForcedBeforeTheRecordHoldingItsLastLinesGoes) {
  ArrangeBbs();
  ASSERT_EQ(RunQuorvel("text\\out.txt", "2026-12-20 10:00:00"), 0)
      << screen_.output();
  const long long last_night = (long long)Contents("quorvel.dhy").size();
  ASSERT_GT(last_night, 0);
  std::vector<Event> log = Record(
      [&] { return RunQuorvel("text\\out.txt", "2026-12-21 10:00:00"); });
  const std::string history = here_ + "/quorvel.dhy";
  size_t replaced = log.size(), synced = log.size(), syncs = 0;
  for (size_t i = 0; i < log.size(); ++i) {
    const Event& e = log[i];
    if (e.kind == Event::kRename && e.path == here_ + "/quorvel.ruw" &&
        e.to == here_ + "/quorvel.rup")
      replaced = i;
    if (e.kind == Event::kSync && e.path == history) {
      synced = i;
      ++syncs;
      EXPECT_EQ(e.size, last_night) << "not the last night's history";
    }
    EXPECT_NE(e.path, here_ + "/quorvel.dhw");
  }
  ASSERT_LT(replaced, log.size()) << "the record was not replaced";
  EXPECT_LT(synced, replaced) << "the history is not forced before";
  // Started by the last night's lines: its directory entry is forced too.
  bool directory = false;
  for (size_t i = synced; i < replaced; ++i)
    directory |=
        log[i].kind == Event::kSync && log[i].directory && log[i].path == here_;
  EXPECT_TRUE(directory) << "the new history's directory is not forced";
  EXPECT_EQ(syncs, 1u);
  EXPECT_GT((long long)Contents("quorvel.dhy").size(), last_night);
}

}  // namespace
}  // namespace quorvel::testing
