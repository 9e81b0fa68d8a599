// Runs that meet in one BBS directory: they take turns through the
// directory lock, a stopped or slow one cannot block the others for good,
// and a statistics run never reads a half-written door list.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_find.h"
#include "platform/dos_fs.h"
#include "platform/screen.h"
#include "platform/subprocess.h"
#include "setup/program.h"
#include "stats/program.h"
#include "tests/e2e_support.h"
#include "tests/fixed_clock.h"
#include "tests/menu_bytes.h"

namespace quorvel::testing {
namespace {

const char kWaiting[] =
    "\xFE waiting for another run in this BBS directory to end\n";

// The runs of the programs that have `dir` as their current directory now,
// seen through /proc, each with whether it is asleep (a run waiting for the
// directory lock sleeps between its tries); -1 when the host has none (a
// Windows build has no view of it, even under wine).
struct Runs {
  int count = 0;
  int asleep = 0;
};

Runs RunsIn(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
#ifdef _WIN32
  return {-1, 0};
#endif
  if (!fs::exists("/proc/self/cwd", ec)) return {-1, 0};
  const fs::path target = fs::canonical(dir);
  Runs runs;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::error_code link_ec;
    if (fs::read_symlink(entry.path() / "cwd", link_ec) != target) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    for (std::string word; std::getline(in, word, '\0');) {
      std::string base = fs::path(word).filename().string();
      if (base.starts_with("quorvel") || base.starts_with("qvset")) {
        ++runs.count;
        // The state follows the command's name in parentheses.
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() &&
            line[close + 2] == 'S')
          ++runs.asleep;
        break;
      }
    }
  }
  return runs;
}

const char kLog[] =
    "09:00 Sue ran GMQ\r\n(Spent 00:19:15)\r\n"
    "09:30 Bob ran WH\r\n(Spent 00:05:30)\r\n"
    "10:30 Ann logged off\r\n";

class SharedDirectory : public BbsDir {
 protected:
  void SetUp() override {
    BbsDir::SetUp();
    Arrange("");
  }

  // A BBS under `sub` whose marker names a day long gone, so that the first
  // run is a new day whatever the clock says.
  void Arrange(const std::string& sub) {
    std::string at = sub.empty() ? "" : sub + "/";
    std::string config(400, '\0');
    config[242] = 6;
    config.replace(243, 6, "MENUS\\");
    Write(at + "config.tg", config);
    Write(at + "sysop.log", kLog);
    Write(at + "quorvel.lst", "GMQ * Galaxy Mail Quiz\r\nWH * Word Hunt\r\n");
    Write(at + "quorvel.dax", Slot("GMQ", 5, 50) + Slot("WH", 7, 70));
    Write(at + "quorvel.dmf", "01-01-2000\r\n");
  }

  RunResult RunQuorvelIn(const std::string& sub) const {
    return Run(QUORVEL_BIN, {"out.txt"}, "", {}, sub);
  }

  // The report without its title line, which holds the time of the run.
  std::string ReportBody(const std::string& name) const {
    std::string report = Contents(name);
    size_t title = report.find("\r\n");
    size_t next =
        title == std::string::npos ? title : report.find("\r\n", title + 2);
    return next == std::string::npos
               ? report
               : report.substr(0, title) + report.substr(next);
  }

  // Starts the runs on threads of their own while the directory lock is
  // held, lets it go once every run stands in the directory, asleep between
  // its tries of the lock, and waits for
  // them all. Every run then says that it waited, which shows that they
  // all ran at the same time: a run started only after another had ended
  // would find the lock free. Without /proc to see the runs, the lock is
  // let go after 3 seconds, and at least two runs must have waited: runs
  // started one after another would leave only the first waiting.
  std::vector<RunResult> RunAllAtOnce(
      const std::vector<std::function<RunResult()>>& starts) {
    std::vector<RunResult> results(starts.size());
    auto held = HoldLock();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < starts.size(); ++i)
      threads.emplace_back([&, i] { results[i] = starts[i](); });
    // Every run in the directory and asleep on three looks in a row, a
    // tenth of a second apart: each is then trying the lock, however slowly
    // it started (under valgrind, say).
    int seen = 0, settled = 0;
    for (int tries = 0; tries < 1200 && settled < 3; ++tries) {
      Runs runs = RunsIn(dir_);
      seen = runs.count;
      if (seen < 0) break;
      bool all = seen >= int(starts.size()) && runs.asleep == seen;
      settled = all ? settled + 1 : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (seen < 0) {
      std::this_thread::sleep_for(std::chrono::seconds(3));
    } else {
      EXPECT_EQ(seen, int(starts.size())) << "not every run started";
      // From its start a run is at the lock within a few calls.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    held.reset();
    for (std::thread& thread : threads) thread.join();
    size_t waited = 0;
    for (size_t i = 0; i < results.size(); ++i) {
      bool met = results[i].output.find(kWaiting) != std::string::npos;
      waited += met ? 1 : 0;
      if (seen >= 0) {
        EXPECT_TRUE(met) << "run " << i << " did not meet the others:\n"
                         << results[i].output;
      }
    }
    EXPECT_GE(waited, 2u) << "the runs did not meet";
    return results;
  }

  // Holds the lock of the directory as another run would.
  std::unique_ptr<DirectoryLock> HoldLock() const {
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    auto fs = MakeHostFs();
    std::unique_ptr<DirectoryLock> lock;
    EXPECT_TRUE(fs->LockCurrentDirectory(&lock).ok());
    std::filesystem::current_path(old);
    return lock;
  }
};

std::string Today() {
  std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", std::localtime(&now));
  return text;
}

// 20 runs started at once on a new day end as one run followed by 19 runs
// of the same day: the day is rolled up once.
TEST_F(SharedDirectory, TwentyRunsAtOnceRollTheDayUpOnce) {
  Arrange("one_by_one");
  std::string day = Today();
  for (int i = 0; i < 20; ++i) {
    RunResult run = RunQuorvelIn("one_by_one");
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
  std::vector<std::function<RunResult()>> starts(
      20, [this] { return RunQuorvelIn(""); });
  std::vector<RunResult> runs = RunAllAtOnce(starts);
  if (Today() != day) GTEST_SKIP() << "the date changed during the runs";
  for (const RunResult& run : runs) {
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("\xFE complete\n"), std::string::npos);
  }
  EXPECT_EQ(Read("quorvel.dax"), Slot("GMQ", 6, 82) + Slot("WH", 8, 79));
  EXPECT_EQ(Read("quorvel.dax"), Read("one_by_one/quorvel.dax"));
  EXPECT_EQ(Read("quorvel.dmf"), day + "\r\n");
  EXPECT_EQ(Read("quorvel.dmf"), Read("one_by_one/quorvel.dmf"));
  EXPECT_EQ(ReportBody("OUT.TXT"), ReportBody("one_by_one/OUT.TXT"));
}

// The display names of a report's door rows.
std::set<std::string> ReportDoors(const std::string& report) {
  std::set<std::string> names;
  size_t at = report.find("\xC3");  // the upper separator
  for (at = report.find("\r\n", at); at != std::string::npos;
       at = report.find("\r\n", at + 2)) {
    if (report.compare(at + 2, 2, "\xB3 ") != 0) break;
    std::string name = report.substr(at + 4, 34);
    name.erase(name.find_last_not_of(' ') + 1);
    names.insert(name);
  }
  return names;
}

// While statistics runs go on, qvset replaces the door list: every report
// shows the whole old list or the whole new one, never part of one.
TEST_F(SharedDirectory, StatisticsRunsNeverReadAHalfWrittenList) {
  std::string records;
  std::set<std::string> new_doors;
  for (int i = 0; i < 40; ++i) {
    std::string key = "DOOR" + std::to_string(i);
    records += MenuRecord("Door number " + std::to_string(i), "DX", key);
    new_doors.insert("Door number " + std::to_string(i));
  }
  Write("MENUS/MAIN.MNU", MenuFileBytes(records));
  const std::set<std::string> old_doors = {"Galaxy Mail Quiz", "Word Hunt"};
  std::vector<std::function<RunResult()>> starts;
  for (size_t i = 0; i < 12; ++i) {
    starts.push_back([this, i] {
      std::string report = "r" + std::to_string(i) + ".txt";
      return i == 4 ? Run(QVSET_BIN, {}) : Run(QUORVEL_BIN, {report});
    });
  }
  std::vector<RunResult> runs = RunAllAtOnce(starts);
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].exit_code, 0) << runs[i].output;
    if (i == 4) continue;
    std::set<std::string> doors =
        ReportDoors(Contents("R" + std::to_string(i) + ".TXT"));
    EXPECT_TRUE(doors == old_doors || doors == new_doors) << i;
  }
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size()))
    ++count;
  return count;
}

// A run that finds the directory held says so, waits a bounded time, and
// then gives up with one line, having changed nothing.
TEST_F(SharedDirectory, HeldLockStopsARunAfterItsLimit) {
  auto held = HoldLock();
  auto before = Snapshot();
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  auto fs = MakeHostFs();
  auto find = MakeHostFind();
  FixedClock clock("2026-12-20 10:00:00");
  RecordingScreen stats_screen, setup_screen;
  StatsEnv stats{fs.get(), &stats_screen, &clock};
  stats.lock_wait = std::chrono::seconds(1);
  int stats_code = RunStats(" out.txt", stats);
  SetupEnv setup{fs.get(), find.get(), &setup_screen};
  setup.lock_wait = std::chrono::seconds(1);
  int setup_code = RunSetup(setup);
  std::filesystem::current_path(old);
  const std::string waiting = kWaiting;
  EXPECT_EQ(stats_code, 1);
  EXPECT_NE(stats_screen.output().find(
                waiting +
                "quorvel !(fatal-009) : another run held this BBS directory "
                "for 1 second; nothing was done\n"),
            std::string::npos)
      << stats_screen.output();
  EXPECT_EQ(setup_code, 1);
  EXPECT_NE(setup_screen.output().find(
                waiting + "qvset! : another run held this BBS directory for 1 "
                          "second, abort\n"),
            std::string::npos)
      << setup_screen.output();
  // The waiting line is said once, however long the wait.
  for (const std::string& out : {stats_screen.output(), setup_screen.output()})
    EXPECT_EQ(Count(out, waiting), 1u) << out;
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace quorvel::testing
