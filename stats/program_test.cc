// The whole run in-process, with a file layer that fails its Nth call.
#include "stats/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <new>
#include <optional>
#include <random>

#include "platform/subprocess.h"
#include "stats/door_totals.h"
#include "stats/log_rollup.h"
#include "tests/fixed_clock.h"
#include "tests/forwarding_fs.h"
#include "tests/temp_cwd.h"

namespace quorvel {
namespace {

TEST(OutputFileName, IsTheUpperCasedTailAfterLeadingSpaces) {
  const std::pair<std::string, std::string> cases[] = {
      {"  out.txt", "OUT.TXT"},
      {" c:\\Tg\\Logon.Msg", "C:\\TG\\LOGON.MSG"},
      {" out.txt ", "OUT.TXT "},
      {" \x82"
       "abc",
       "\x82"
       "ABC"},
      {"   ", ""},
      {"", ""},
      {" a.txt\rjunk", "A.TXT"},
  };
  for (const auto& [tail, name] : cases)
    EXPECT_EQ(OutputFileName(tail), name) << tail;
}

// How the chosen call of the file layer goes wrong.
enum class Fault {
  kOnce,      // it fails, and every other call works
  kDiskFull,  // it fails, and so does every later write or sync: a full
              // disk stays full
  kKill,      // the process is killed right before it
  kNoMemory,  // memory runs out: std::bad_alloc is thrown in its place
};

// Counts every call of the file layer and spoils the chosen one.
class FaultyFs : public DosFs {
 public:
  FaultyFs(DosFs* real, int fail_at, Fault fault = Fault::kOnce)
      : real_(real), fail_at_(fail_at), fault_(fault) {}

  Status Open(const std::string& name, OpenMode mode,
              std::unique_ptr<File>* file) override {
    if (Fail("open " + name)) return Injected();
    std::unique_ptr<File> real_file;
    QV_RETURN_IF_ERROR(real_->Open(name, mode, &real_file));
    *file = std::make_unique<FaultyFile>(this, std::move(real_file), name);
    return Status::Ok();
  }
  Status Probe(const std::string& name, EntryKind* kind) override {
    return Fail("probe " + name) ? Injected() : real_->Probe(name, kind);
  }
  // Not a call that can fail: it only tells which file a name is.
  FileIdentity Identify(const std::string& name) override {
    return real_->Identify(name);
  }
  Status Delete(const std::string& name) override {
    return Fail("delete " + name) ? Injected() : real_->Delete(name);
  }
  Status Rename(const std::string& from, const std::string& to) override {
    return Fail("rename " + from) ? Injected() : real_->Rename(from, to);
  }
  Status SyncDirectoryOf(const std::string& name) override {
    return Fail("sync directory", true) ? Injected()
                                        : real_->SyncDirectoryOf(name);
  }
  Status ReplaceContents(const std::string& name,
                         std::string_view bytes) override {
    return Fail("replace " + name, true) ? Injected()
                                         : real_->ReplaceContents(name, bytes);
  }
  Status LockCurrentDirectory(std::unique_ptr<DirectoryLock>* lock) override {
    return Fail("lock") ? Injected() : real_->LockCurrentDirectory(lock);
  }
  Status TryLockCurrentDirectory(
      std::unique_ptr<DirectoryLock>* lock) override {
    return Fail("lock") ? Injected() : real_->TryLockCurrentDirectory(lock);
  }

  bool fired() const { return !failed_call_.empty(); }
  const std::string& failed_call() const { return failed_call_; }
  int calls() const { return calls_; }

 private:
  class FaultyFile : public File {
   public:
    FaultyFile(FaultyFs* fs, std::unique_ptr<File> real, std::string name)
        : fs_(fs), real_(std::move(real)), name_(std::move(name)) {}
    Status Length(int64_t* length) override {
      return fs_->Fail("length " + name_) ? Injected() : real_->Length(length);
    }
    Status ReadAt(int64_t offset, char* buf, size_t n, size_t* got) override {
      return fs_->Fail("read " + name_) ? Injected()
                                        : real_->ReadAt(offset, buf, n, got);
    }
    Status WriteAt(int64_t offset, std::string_view data) override {
      return fs_->Fail("write " + name_, true) ? Injected()
                                               : real_->WriteAt(offset, data);
    }
    Status Sync() override {
      return fs_->Fail("fsync " + name_, true) ? Injected() : real_->Sync();
    }
    Status Close() override {
      Status closed = real_->Close();
      return fs_->Fail("close " + name_) ? Injected() : closed;
    }

   private:
    FaultyFs* fs_;
    std::unique_ptr<File> real_;
    std::string name_;
  };

  static Status Injected() {
    return Status::IoError("injected failure: No space left on device");
  }
  // Whether this call goes wrong; `writes` marks the calls that a full disk
  // refuses.
  bool Fail(const std::string& call, bool writes = false) {
    ++calls_;
    if (calls_ == fail_at_ && fault_ == Fault::kKill) KillThisProcess();
    if (calls_ == fail_at_ && fault_ == Fault::kNoMemory) {
      failed_call_ = call;
      throw std::bad_alloc();
    }
    bool fails = calls_ == fail_at_ ||
                 (fault_ == Fault::kDiskFull && writes && calls_ > fail_at_);
    if (fails && failed_call_.empty()) failed_call_ = call;
    return fails;
  }

  DosFs* real_;
  int fail_at_;
  Fault fault_;
  int calls_ = 0;
  std::string failed_call_;
};

// The kinds of run a fault can meet, each arranged from nothing.
struct Scenario {
  const char* what;
  std::string list;
  std::string totals;        // "" for none
  std::string marker;        // "" for none
  std::string kept = "";     // quorvel.dab, "" for none
  std::string history = "";  // "" for none
  // The history's lines the roll-up record holds, right after the
  // history's first line; "" for none.
  std::string recorded = "";
};

const Scenario kScenarios[] = {
    {"first run", "WH * Word Hunt\r\nGMQ * Quiz\r\n", "", "", ""},
    {"same day", "WH * Word Hunt\r\nGMQ * Quiz\r\n",
     TotalsFileBytes({{"GMQ", 10, 100}, {"WH", 20, 200}}), "12-20-2026\r\n",
     ""},
    // The stored order differs from the list, so the reconciliation changes
    // the records before the roll-up does.
    {"new day", "WH * Word Hunt\r\nGMQ * Quiz\r\n",
     TotalsFileBytes({{"GMQ", 10, 100}, {"WH", 20, 200}}), "12-19-2026\r\n",
     ""},
    {"new day, one door gained and one lost",
     "WH * Word Hunt\r\nNEW * New door\r\nGMQ * Quiz\r\n",
     TotalsFileBytes({{"GMQ", 10, 100}, {"OLD", 5, 50}, {"WH", 20, 200}}),
     "12-19-2026\r\n", ""},
    // A door back in the list takes its kept record, while another goes to
    // quorvel.dab, and a partial last slot is kept there too.
    {"same day, one door back and one lost",
     "WH * Word Hunt\r\nNEW * New door\r\nGMQ * Quiz\r\n",
     TotalsFileBytes({{"GMQ", 10, 100}, {"WH", 20, 200}, {"OLD", 5, 50}}) +
         std::string("\x1C\0\x03", 3) + "LOR",
     "12-20-2026\r\n", TotalsFileBytes({{"NEW", 7, 70}, {"OLD", 1, 1}})},
    {"new day, one door back and one lost",
     "WH * Word Hunt\r\nNEW * New door\r\nGMQ * Quiz\r\n",
     TotalsFileBytes({{"GMQ", 10, 100}, {"OLD", 5, 50}, {"WH", 20, 200}}),
     "12-19-2026\r\n", TotalsFileBytes({{"NEW", 7, 70}})},
    // The day's lines go at the end of a kept history...
    {"new day, a history kept", "WH * Word Hunt\r\nGMQ * Quiz\r\n",
     TotalsFileBytes({{"WH", 20, 200}, {"GMQ", 10, 100}}), "12-19-2026\r\n", "",
     "day,rolled up,door key,uses,minutes\r\n"
     "2026-12-18,2026-12-19,\"WH\",2,20\r\n"},
    // ... and a damaged one is set aside first.
    {"new day, a damaged history", "WH * Word Hunt\r\nGMQ * Quiz\r\n",
     TotalsFileBytes({{"WH", 20, 200}, {"GMQ", 10, 100}}), "12-19-2026\r\n", "",
     "day,rolled up,door key,uses,minutes\r\n2026-12-18,cut sh"},
    // ... and the last roll-up's lines, cut short by a power cut, are
    // mended from the roll-up record first.
    {"new day, the last lines cut short", "WH * Word Hunt\r\nGMQ * Quiz\r\n",
     TotalsFileBytes({{"WH", 20, 200}, {"GMQ", 10, 100}}), "12-19-2026\r\n", "",
     "day,rolled up,door key,uses,minutes\r\n2026-12-18,2026-1",
     "2026-12-18,2026-12-19,\"WH\",2,20\r\n2026-12-18,2026-12-19,\"GMQ\",0,"
     "0\r\n"},
};

// The history as the roll-up record mends it.
std::optional<std::string> Mended(const Scenario& s) {
  if (s.recorded.empty()) return std::nullopt;
  return HistoryHeader() + s.recorded;
}

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.what; }

// What a run leaves that matters: the stored files and the report.
struct Outcome {
  std::optional<std::string> totals, marker, report, history, aside, rollup;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  auto show = [&](const char* name, const std::optional<std::string>& bytes) {
    *out << name << "=" << (bytes ? ::testing::PrintToString(*bytes) : "none")
         << " ";
  };
  show("dax", o.totals);
  show("dmf", o.marker);
  show("report", o.report);
  show("dhy", o.history);
  show("dhx", o.aside);
  show("rup", o.rollup);
}

class RunUnderFaults : public testing::TempCwd,
                       public ::testing::WithParamInterface<Scenario> {
 protected:
  void Arrange() {
    for (const char* name :
         {"quorvel.dax", "quorvel.dmf", "quorvel.tmp", "quorvel.dmt", "OUT.TXT",
          "quorvel.dab", "quorvel.dbw", "quorvel.dhy", "quorvel.dhw",
          "quorvel.dhx", "quorvel.rup", "quorvel.ruw"})
      std::remove(name);
    std::string config(400, '\0');
    Write("config.tg", config);
    Write("sysop.log",
          "ran GMQ\r\n(spent 00:01:00)\r\nran WH\r\n(spent 00:02:00)\r\n"
          "ran NEW\r\n(spent 00:03:00)\r\n");
    const Scenario& s = GetParam();
    Write("quorvel.lst", s.list);
    if (!s.totals.empty()) Write("quorvel.dax", s.totals);
    if (!s.marker.empty()) Write("quorvel.dmf", s.marker);
    if (!s.kept.empty()) Write("quorvel.dab", s.kept);
    if (!s.history.empty()) Write("quorvel.dhy", s.history);
    // Nothing of this log rolled up yet.
    std::optional<quorvel::HistoryLines> lines;
    if (!s.recorded.empty())
      lines = {int64_t(HistoryHeader().size()), s.recorded};
    if (!s.totals.empty()) Write("quorvel.rup", RollUpRecordBytes({}, lines));
  }

  static int Run(DosFs& fs, RecordingScreen* screen) {
    testing::FixedClock clock("2026-12-20 10:00:00");
    StatsEnv env{&fs, screen, &clock};
    return RunStats(" out.txt", env);
  }
  int CleanRun() {
    RecordingScreen screen;
    return Run(*host_, &screen);
  }
  static Outcome Now() {
    return {Read("quorvel.dax"), Read("quorvel.dmf"), Read("OUT.TXT"),
            Read("quorvel.dhy"), Read("quorvel.dhx"), Read("quorvel.rup")};
  }

  // The scenario's run undisturbed, then a rerun on the same day: after any
  // fault and two clean runs everything must stand exactly so.
  void SetUp() override {
    TempCwd::SetUp();
    Arrange();
    before_ = Read("quorvel.dax");
    before_history_ = Read("quorvel.dhy");
    ASSERT_EQ(CleanRun(), 0);
    after_one_ = Now();
    if (std::optional<std::string> mended = Mended(GetParam())) {
      // The record's lines, then the day's: nothing set aside.
      ASSERT_TRUE(after_one_.history);
      EXPECT_EQ(after_one_.history->substr(0, mended->size()), *mended);
      const std::string day = after_one_.history->substr(mended->size());
      EXPECT_EQ(std::count(day.begin(), day.end(), '\n'), 2) << day;
      EXPECT_FALSE(after_one_.aside);
    }
    kept_ = Read("quorvel.dab");
    if (!GetParam().kept.empty()) {
      // The door came back, with the day's use on top on a new day.
      std::string totals = Contents("quorvel.dax");
      size_t at = totals.find("\x03NEW");
      ASSERT_NE(at, std::string::npos);
      bool new_day = GetParam().marker != "12-20-2026\r\n";
      ASSERT_EQ(totals[at + 4], new_day ? 8 : 7);
    }
    ASSERT_EQ(CleanRun(), 0);
    after_two_ = Now();
  }

  // The file layer's calls in one run of the scenario.
  int CallsInOneRun() {
    Arrange();
    FaultyFs counting(host_.get(), 0);
    RecordingScreen screen;
    Run(counting, &screen);
    return counting.calls();
  }

  // After a stopped run, the stored figures are the earlier ones or the
  // complete new ones, and clean runs give exactly the undisturbed result.
  void ExpectNothingLostOrDoubled() {
    std::optional<std::string> totals = Read("quorvel.dax");
    EXPECT_TRUE(totals == before_ || totals == after_one_.totals)
        << ::testing::PrintToString(totals);
    // Uncommitted totals leave the history as it was (or as the record
    // mends it), or set aside.
    if (Exists("quorvel.tmp")) {
      std::optional<std::string> history = Read("quorvel.dhy");
      EXPECT_TRUE(!history || history == before_history_ ||
                  history == Mended(GetParam()))
          << ::testing::PrintToString(history);
    }
    EXPECT_EQ(CleanRun(), 0);
    Outcome one = Now();
    EXPECT_EQ(one.totals, after_one_.totals);
    EXPECT_EQ(one.marker, after_one_.marker);
    // The history holds the rolled-up day once: not lost, not twice.
    EXPECT_EQ(one.history, after_one_.history);
    EXPECT_EQ(one.aside, after_one_.aside);
    EXPECT_EQ(one.rollup, after_one_.rollup);
    EXPECT_EQ(CleanRun(), 0);
    EXPECT_EQ(Now(), after_two_);
    // The totals of a dropped door are kept, whatever stopped the run.
    EXPECT_EQ(Read("quorvel.dab"), kept_);
    for (const char* work : {"quorvel.tmp", "quorvel.dmt", "quorvel.rpw",
                             "quorvel.dbw", "quorvel.dhw", "quorvel.ruw"})
      EXPECT_FALSE(Exists(work)) << work;
  }

  std::unique_ptr<DosFs> host_ = MakeHostFs();
  std::optional<std::string> before_, before_history_;
  Outcome after_one_, after_two_;
  std::optional<std::string> kept_;  // the undisturbed run's quorvel.dab
};

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kOnce:
      return "once";
    case Fault::kDiskFull:
      return "disk full";
    case Fault::kKill:
      return "killed";
    case Fault::kNoMemory:
      return "no memory";
  }
  return "?";
}

// Whatever call fails, once, with the disk staying full, or for want of
// memory, the run says so in one line and exits 1, and nothing is lost or
// counted twice.
TEST_P(RunUnderFaults, NoFigureIsLostOrCountedTwice) {
  const int calls = CallsInOneRun();
  for (Fault fault : {Fault::kOnce, Fault::kDiskFull, Fault::kNoMemory}) {
    const std::string line =
        fault == Fault::kNoMemory
            ? "quorvel !(fatal-008) : out of memory\n"
            : "quorvel !(fatal-008) : injected failure: No space left on "
              "device\n";
    for (int fail_at = 1; fail_at <= calls; ++fail_at) {
      SCOPED_TRACE(std::string(FaultName(fault)) + " at call " +
                   std::to_string(fail_at));
      Arrange();
      FaultyFs faulty(host_.get(), fail_at, fault);
      RecordingScreen screen;
      int code = Run(faulty, &screen);
      ASSERT_TRUE(faulty.fired());
      SCOPED_TRACE(faulty.failed_call());
      EXPECT_EQ(code, 1);
      const std::string& out = screen.output();
      ASSERT_GE(out.size(), line.size());
      EXPECT_EQ(out.substr(out.size() - line.size()), line) << out;
      EXPECT_EQ(out.find("quorvel !("), out.size() - line.size()) << out;
      ExpectNothingLostOrDoubled();
    }
  }
}

// The process killed at every call of the file layer: nothing is lost or
// counted twice either.
TEST_P(RunUnderFaults, KilledAtAnyCallLosesNothing) {
  const int calls = CallsInOneRun();
  for (int kill_at = 1; kill_at <= calls; ++kill_at) {
    SCOPED_TRACE("killed before call " + std::to_string(kill_at));
    Arrange();
    int code = RunInChildProcess([&] {
      FaultyFs faulty(host_.get(), kill_at, Fault::kKill);
      RecordingScreen screen;
      return Run(faulty, &screen);
    });
    if (code == -1) GTEST_SKIP() << "this host cannot copy a process";
    EXPECT_EQ(code, kKilledExitCode);
    ExpectNothingLostOrDoubled();
  }
}

INSTANTIATE_TEST_SUITE_P(
    FourRuns, RunUnderFaults, ::testing::ValuesIn(kScenarios),
    [](const ::testing::TestParamInfo<Scenario>& param_info) {
      std::string name;
      for (const char* p = param_info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// The file layer's calls of one undisturbed run, in order: the call that a
// fault at call k meets is the run's k-th call.
std::vector<std::string> CallsOfARun(DosFs& host,
                                     const std::function<void()>& arrange) {
  arrange();
  FaultyFs counting(&host, 0);
  RecordingScreen screen;
  testing::FixedClock clock("2026-12-20 10:00:00");
  StatsEnv env{&counting, &screen, &clock};
  RunStats(" out.txt", env);
  std::vector<std::string> calls;
  for (int k = 1; k <= counting.calls(); ++k) {
    arrange();
    FaultyFs faulty(&host, k);
    RecordingScreen faulty_screen;
    StatsEnv faulty_env{&faulty, &faulty_screen, &clock};
    RunStats(" out.txt", faulty_env);
    calls.push_back(faulty.failed_call());
  }
  return calls;
}

class DroppedTotalsCopy : public testing::TempCwd {};

// The kept records of the totals a run drops are on the disk before the totals
// that drop them: its work file forced to the disk, renamed into place and the
// directory forced, all before quorvel.tmp goes over quorvel.dax, by the
// store of a same-day run or by the roll-up of a new day.
TEST_F(DroppedTotalsCopy, IsOnTheDiskBeforeTheTotalsThatDropThem) {
  auto host = MakeHostFs();
  for (const char* marker : {"12-20-2026\r\n", "12-19-2026\r\n"}) {
    SCOPED_TRACE(marker);
    std::vector<std::string> calls = CallsOfARun(*host, [&] {
      std::remove("quorvel.dab");
      std::remove("quorvel.tmp");
      std::remove("quorvel.dmt");
      std::remove("quorvel.dhy");
      std::remove("quorvel.dhw");
      std::remove("quorvel.ruw");
      std::remove("quorvel.rup");
      Write("config.tg", std::string(400, '\0'));
      Write("sysop.log", "ran GMQ\r\n(spent 00:01:00)\r\n");
      Write("quorvel.lst", "GMQ * Quiz\r\n");
      Write("quorvel.dax", TotalsFileBytes({{"GMQ", 1, 1}, {"OLD", 5, 50}}));
      Write("quorvel.dmf", marker);
    });
    auto at = [&](const std::string& call, size_t from = 0) {
      auto found = std::find(calls.begin() + from, calls.end(), call);
      EXPECT_NE(found, calls.end()) << call;
      return size_t(found - calls.begin());
    };
    size_t synced = at("fsync quorvel.dbw");
    size_t renamed = at("rename quorvel.dbw");
    size_t directory = at("sync directory", renamed);
    size_t stored = at("rename quorvel.tmp");
    EXPECT_LT(synced, renamed);
    EXPECT_LT(directory, stored);
    EXPECT_EQ(Read("quorvel.dab"), TotalsFileBytes({{"OLD", 5, 50}}));
  }
}

class HistoryLines : public testing::TempCwd {};

const std::string kHistoryHead = "day,rolled up,door key,uses,minutes\r\n";
const std::string kDay18 = "2026-12-18,2026-12-19,\"GMQ\",1,1\r\n";
const std::string kDay19 = "2026-12-19,2026-12-20,\"GMQ\",1,2\r\n";

// The day's lines of the history ride in the roll-up record, and no work
// file of the history is made. The record about to be replaced holds the
// last night's lines, here cut short in the history by a power cut: they are
// put in place and the history forced to the disk before the commit; the
// new lines are written after it, the history not forced again.
TEST_F(HistoryLines, AreOnTheDiskBeforeTheRecordHoldingThemIsReplaced) {
  auto host = MakeHostFs();
  std::vector<std::string> calls = CallsOfARun(*host, [&] {
    for (const char* name : {"quorvel.tmp", "quorvel.dmt", "quorvel.dhw",
                             "quorvel.rup", "quorvel.ruw"})
      std::remove(name);
    Write("config.tg", std::string(400, '\0'));
    Write("sysop.log", "ran GMQ\r\n(spent 00:01:00)\r\n");
    Write("quorvel.lst", "GMQ * Quiz\r\n");
    Write("quorvel.dax", TotalsFileBytes({{"GMQ", 1, 1}}));
    Write("quorvel.dmf", "12-19-2026\r\n");
    Write("quorvel.rup", RollUpRecordBytes({}, quorvel::HistoryLines{
                                                   0, kHistoryHead + kDay18}));
    Write("quorvel.dhy", kHistoryHead + kDay18.substr(0, 9));
  });
  auto at = [&](const std::string& call, size_t from = 0) {
    auto found = std::find(calls.begin() + from, calls.end(), call);
    EXPECT_NE(found, calls.end()) << call;
    return size_t(found - calls.begin());
  };
  size_t mended = at("write quorvel.dhy");
  size_t forced = at("fsync quorvel.dhy", mended);
  size_t committed = at("rename quorvel.tmp", forced);
  size_t replaced = at("rename quorvel.ruw", committed);
  size_t written = at("write quorvel.dhy", replaced);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "fsync quorvel.dhy"), 1);
  EXPECT_EQ(
      std::find(calls.begin() + written, calls.end(), "fsync quorvel.dhy"),
      calls.end());
  // Only looked for, by the recovery and the report's guard.
  for (const std::string& call : calls)
    EXPECT_TRUE(call.find("quorvel.dhw") == std::string::npos ||
                call.starts_with("probe "))
        << call;
  EXPECT_EQ(Read("quorvel.dhy"), kHistoryHead + kDay18 + kDay19);
  std::optional<quorvel::HistoryLines> lines;
  std::vector<RollUpPoint> points;
  ASSERT_TRUE(
      ParseRollUpRecord(Read("quorvel.rup").value_or(""), &points, &lines));
  EXPECT_EQ(lines, (quorvel::HistoryLines{
                       int64_t((kHistoryHead + kDay18).size()), kDay19}));
}

// What a power cut may leave of the history's lines written after the
// commit (none of them, a part, a part and NULs where the rest should be)
// is mended from the roll-up record by the next run, a report of the same
// day or the next roll-up, and the day stands in the history once. Bytes
// that are not the record's (the history edited since) are left alone.
TEST_F(HistoryLines, LostToAPowerCutAreMendedFromTheRecord) {
  Write("config.tg", std::string(400, '\0'));
  Write("quorvel.lst", "GMQ * Quiz\r\n");
  auto host = MakeHostFs();
  auto run = [&](const char* when) {
    RecordingScreen screen;
    testing::FixedClock clock(when);
    StatsEnv env{host.get(), &screen, &clock};
    EXPECT_EQ(RunStats(" out.txt", env), 0) << screen.output();
    EXPECT_EQ(screen.output().find("damaged"), std::string::npos)
        << screen.output();
  };
  auto arrange = [&] {
    for (const char* name : {"quorvel.dax", "quorvel.dmf", "quorvel.rup",
                             "quorvel.dhy", "quorvel.dhx"})
      std::remove(name);
    Write("sysop.log", "ran GMQ\r\n(spent 00:01:00)\r\n");
    Write("quorvel.dax", TotalsFileBytes({{"GMQ", 1, 1}}));
    Write("quorvel.dmf", "12-19-2026\r\n");
    Write("quorvel.rup", RollUpRecordBytes({}));
    Write("quorvel.dhy", kHistoryHead + kDay18);
    run("2026-12-20 00:05:00");
    ASSERT_EQ(Read("quorvel.dhy"), kHistoryHead + kDay18 + kDay19);
  };
  const std::string before = kHistoryHead + kDay18;
  const struct {
    const char* what;
    std::string left;
  } cuts[] = {
      {"all lost", before},
      {"cut in a line", before + kDay19.substr(0, 15)},
      {"cut after a CR", before + kDay19.substr(0, kDay19.size() - 1)},
      {"NULs in place of the rest",
       before + kDay19.substr(0, 4) + std::string(kDay19.size() - 4, '\0')},
  };
  const std::string next = "2026-12-20,2026-12-21,\"GMQ\",0,0\r\n";
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.what);
    arrange();
    Write("quorvel.dhy", cut.left);
    run("2026-12-20 12:00:00");
    EXPECT_EQ(Read("quorvel.dhy"), before + kDay19);
    Write("quorvel.dhy", cut.left);
    run("2026-12-21 00:05:00");
    EXPECT_EQ(Read("quorvel.dhy"), before + kDay19 + next);
    EXPECT_FALSE(Exists("quorvel.dhx"));
    run("2026-12-21 00:10:00");
    EXPECT_EQ(Read("quorvel.dhy"), before + kDay19 + next);
  }
  // Edited since (the day's figures changed, the lines before it cut
  // out): its bytes stay, and the next roll-up's lines follow them.
  for (const std::string& edited :
       {before + "2026-12-19,2026-12-20,\"GMQ\",9,9\r\n", kHistoryHead}) {
    SCOPED_TRACE(edited);
    arrange();
    Write("quorvel.dhy", edited);
    run("2026-12-20 12:00:00");
    EXPECT_EQ(Read("quorvel.dhy"), edited);
    run("2026-12-21 00:05:00");
    EXPECT_EQ(Read("quorvel.dhy"), edited + next);
  }
}

// A file layer on which the history can only be read.
class ReadOnlyHistoryFs : public testing::ForwardingFs {
 public:
  using ForwardingFs::ForwardingFs;
  Status Open(const std::string& name, OpenMode mode,
              std::unique_ptr<File>* file) override {
    if (name == "quorvel.dhy" && mode != OpenMode::kRead)
      return Status::IoError("quorvel.dhy: read only");
    return ForwardingFs::Open(name, mode, file);
  }
};

// A run that finds the record's lines in place only reads the history: a
// history it may not write stops only a run that has to write it.
TEST_F(HistoryLines, InPlaceAreOnlyRead) {
  Write("config.tg", std::string(400, '\0'));
  Write("quorvel.lst", "GMQ * Quiz\r\n");
  Write("sysop.log", "ran GMQ\r\n(spent 00:01:00)\r\n");
  Write("quorvel.dax", TotalsFileBytes({{"GMQ", 1, 1}}));
  Write("quorvel.dmf", "12-20-2026\r\n");
  Write("quorvel.rup",
        RollUpRecordBytes(
            {}, quorvel::HistoryLines{int64_t(kHistoryHead.size()), kDay19}));
  auto host = MakeHostFs();
  ReadOnlyHistoryFs read_only(host.get());
  auto run = [&] {
    RecordingScreen screen;
    testing::FixedClock clock("2026-12-20 12:00:00");
    StatsEnv env{&read_only, &screen, &clock};
    return RunStats(" out.txt", env);
  };
  Write("quorvel.dhy", kHistoryHead + kDay19);
  EXPECT_EQ(run(), 0);
  Write("quorvel.dhy", kHistoryHead);
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(Read("quorvel.dhy"), kHistoryHead);
}

// Each roll-up adds one line a door, a door without uses too, dated by the
// marker's day and the run's; the runs of a day after its roll-up and a
// day without runs add nothing.
TEST_F(HistoryLines, HoldOneLineADoorEachRollUp) {
  Write("config.tg", std::string(400, '\0'));
  Write("quorvel.lst", "GMQ * Quiz\r\nWH * Word Hunt\r\n");
  auto host = MakeHostFs();
  auto run = [&](const char* when, const char* log) {
    Write("sysop.log", log);
    RecordingScreen screen;
    testing::FixedClock clock(when);
    StatsEnv env{host.get(), &screen, &clock};
    ASSERT_EQ(RunStats(" out.txt", env), 0) << screen.output();
  };
  run("2026-12-19 10:00:00", "ran GMQ\r\n(spent 00:01:00)\r\n");
  EXPECT_FALSE(Exists("quorvel.dhy"));  // a first run rolls nothing up
  run("2026-12-20 00:05:00", "ran GMQ\r\n(spent 00:01:00)\r\n");
  run("2026-12-20 12:00:00", "ran WH\r\n(spent 00:01:00)\r\n");
  run("2026-12-22 00:05:00",
      "ran WH\r\n(spent 00:02:00)\r\nran WH\r\n(spent 00:02:00)\r\n");
  EXPECT_EQ(Read("quorvel.dhy"),
            "day,rolled up,door key,uses,minutes\r\n"
            "2026-12-19,2026-12-20,\"GMQ\",1,2\r\n"
            "2026-12-19,2026-12-20,\"WH\",0,0\r\n"
            "2026-12-20,2026-12-22,\"GMQ\",0,0\r\n"
            "2026-12-20,2026-12-22,\"WH\",2,7\r\n");
}

class KillAfterTheTotals : public testing::TempCwd {};

// Killed after the totals' rename and before the day marker's, the roll-up
// record's or the history's lines: a rerun the same night shows the day
// once, and so does the next night, without a rotation of the log between;
// the history holds each day once.
TEST_F(KillAfterTheTotals, TheDayCountsOnceWithOrWithoutARerun) {
  auto host = MakeHostFs();
  auto arrange = [] {
    for (const char* name :
         {"quorvel.tmp", "quorvel.dmt", "quorvel.ruw", "quorvel.rup",
          "quorvel.dhy", "quorvel.dhw", "OUT.TXT"})
      std::remove(name);
    Write("config.tg", std::string(400, '\0'));
    Write("sysop.log", "ran GMQ\r\n(spent 00:10:00)\r\n");
    Write("quorvel.lst", "GMQ * Quiz\r\n");
    Write("quorvel.dax", TotalsFileBytes({{"GMQ", 1, 1}}));
    Write("quorvel.dmf", "12-19-2026\r\n");
    Write("quorvel.rup", RollUpRecordBytes({}));
  };
  auto run = [&](DosFs& fs, const char* when) {
    testing::FixedClock clock(when);
    RecordingScreen screen;
    StatsEnv env{&fs, &screen, &clock};
    return RunStats(" out.txt", env);
  };
  const std::string once = TotalsFileBytes({{"GMQ", 2, 18}});
  arrange();
  ASSERT_EQ(run(*host, "2026-12-20 00:05:00"), 0);
  ASSERT_EQ(run(*host, "2026-12-21 00:05:00"), 0);
  const std::optional<std::string> history = Read("quorvel.dhy");
  ASSERT_TRUE(history);
  std::vector<std::string> calls = CallsOfARun(*host, arrange);
  for (const char* follower :
       {"rename quorvel.dmt", "rename quorvel.ruw", "write quorvel.dhy"}) {
    auto found = std::find(calls.begin(), calls.end(), follower);
    ASSERT_NE(found, calls.end()) << follower;
    const int kill_at = int(found - calls.begin()) + 1;
    for (bool rerun : {true, false}) {
      SCOPED_TRACE(std::string(follower) + (rerun ? ", rerun" : ", no rerun"));
      arrange();
      int code = RunInChildProcess([&] {
        FaultyFs faulty(host.get(), kill_at, Fault::kKill);
        return run(faulty, "2026-12-20 00:05:00");
      });
      if (code == -1) GTEST_SKIP() << "this host cannot copy a process";
      ASSERT_EQ(code, kKilledExitCode);
      ASSERT_EQ(Read("quorvel.dax"), once);
      if (rerun) {
        ASSERT_EQ(run(*host, "2026-12-20 00:10:00"), 0);
        std::string report = Read("OUT.TXT").value_or("");
        EXPECT_NE(report.find("\xB3 0     \xB3 0        \xB3 2         18"),
                  std::string::npos)
            << report;
      }
      ASSERT_EQ(run(*host, "2026-12-21 00:05:00"), 0);
      EXPECT_EQ(Read("quorvel.dax"), once);
      EXPECT_EQ(Read("quorvel.dhy"), history);
    }
  }
}

class RandomInput : public testing::TempCwd {
 protected:
  static int Run(DosFs& fs, int day, RecordingScreen* screen) {
    testing::FixedClock clock("2026-12-" + std::to_string(day) + " 10:00:00");
    StatsEnv env{&fs, screen, &clock};
    return RunStats(" out.txt", env);
  }
};

// Random bytes in every input file: each run ends with one of its own
// lines, and a totals file it leaves behind is whole.
TEST_F(RandomInput, AnyInputEndsWithOneOfTheRunsOwnLines) {
  std::mt19937 random(20261220);
  auto bytes = [&](size_t most, const std::string& alphabet) {
    std::string out(random() % (most + 1), ' ');
    for (char& c : out) c = alphabet[random() % alphabet.size()];
    return out;
  };
  const std::string any = [] {
    std::string all;
    for (int c = 0; c < 256; ++c) all += char(c);
    return all;
  }();
  const std::string texty = "ab *GMQwh(SPENT)0123:.-+eE \r\n\r\n\x1A\t\0";
  auto host = MakeHostFs();
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::string config(round % 10 ? 400 : 300, '\0');
    Write("config.tg", config);
    Write("sysop.log", bytes(400, texty));
    // Most lists keep CR before each LF, so that the run gets past the
    // refusal of other line ends to the totals.
    std::string list = bytes(200, texty);
    if (round % 4 != 0) {
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == '\n' && (i == 0 || list[i - 1] != '\r')) list[i] = '\r';
    }
    Write("quorvel.lst", list);
    std::string totals;  // none, whole records of random keys, or noise
    if (round % 3 == 1) {
      for (int n = random() % 5; n > 0; --n) {
        std::string key = bytes(5, "GMQwh* ");
        totals +=
            std::string("\x1C\0", 2) + char(key.size()) + key + bytes(8, any);
        totals.resize(totals.size() + 30 - 3 - key.size() - 8 - 2 + 2, ' ');
      }
    } else if (round % 3 == 2) {
      totals = bytes(130, any);
    }
    Write("quorvel.dax", totals);
    Write("quorvel.dmf", bytes(14, "12-09\r\n"));
    RecordingScreen screen;
    int code = Run(*host, 20, &screen);
    const std::string& out = screen.output();
    std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
    bool own_line =
        last == "\xFE complete\n" || last.rfind("quorvel !(fatal-", 0) == 0;
    EXPECT_TRUE(own_line) << last;
    EXPECT_TRUE(code == 0 || code == 1 ||
                (code == 2 && last.rfind("quorvel !(fatal-011)", 0) == 0))
        << last;
    if (last == "\xFE complete\n") {
      EXPECT_EQ(Contents("quorvel.dax").size() % 30, 0u);
    }
  }
}

}  // namespace
}  // namespace quorvel
