// The whole run in-process, with a file layer that fails its Nth call.
#include "stats/program.h"

#include <gtest/gtest.h>

#include <random>

#include "stats/door_totals.h"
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

// Counts every call of the file layer and fails the chosen one.
class FaultyFs : public DosFs {
 public:
  FaultyFs(DosFs* real, int fail_at) : real_(real), fail_at_(fail_at) {}

  Status Open(const std::string& name, OpenMode mode,
              std::unique_ptr<File>* file) override {
    if (Fail("open " + name)) return Injected();
    std::unique_ptr<File> real_file;
    QV_RETURN_IF_ERROR(real_->Open(name, mode, &real_file));
    *file = std::make_unique<FaultyFile>(this, std::move(real_file), name);
    return Status::Ok();
  }
  Status Delete(const std::string& name) override {
    return Fail("delete " + name) ? Injected() : real_->Delete(name);
  }
  Status Rename(const std::string& from, const std::string& to) override {
    return Fail("rename " + from) ? Injected() : real_->Rename(from, to);
  }
  Status SyncDirectoryOf(const std::string& name) override {
    return Fail("sync directory") ? Injected() : real_->SyncDirectoryOf(name);
  }
  Status LockCurrentDirectory(std::unique_ptr<DirectoryLock>* lock) override {
    return Fail("lock") ? Injected() : real_->LockCurrentDirectory(lock);
  }

  bool fired() const { return !failed_call_.empty(); }
  const std::string& failed_call() const { return failed_call_; }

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
      return fs_->Fail("write " + name_) ? Injected()
                                         : real_->WriteAt(offset, data);
    }
    Status Sync() override {
      return fs_->Fail("fsync " + name_) ? Injected() : real_->Sync();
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

  static Status Injected() { return Status::IoError("injected failure"); }
  bool Fail(const std::string& call) {
    if (++calls_ != fail_at_) return false;
    failed_call_ = call;
    return true;
  }

  DosFs* real_;
  int fail_at_;
  int calls_ = 0;
  std::string failed_call_;
};

class FixedClock : public Clock {
 public:
  explicit FixedClock(int day) : day_(day) {}
  void Now(int64_t* seconds, int* micros) override {
    *seconds = 0;
    *micros = 0;
  }
  CivilTime Local(int64_t) override { return {2026, 12, day_, 10, 0, 0}; }

 private:
  int day_;
};

class RunUnderFaults : public testing::TempCwd {
 protected:
  void Arrange() {
    std::string config(400, '\0');
    Write("config.tg", config);
    Write("sysop.log",
          "ran GMQ\r\n(spent 00:01:00)\r\nran WH\r\n(spent 00:02:00)\r\n");
    Write("quorvel.lst", "WH * Word Hunt\r\nGMQ * Quiz\r\n");
    // The stored order differs from the list, so the reconciliation changes
    // the file before the roll-up does.
    Write("quorvel.dax", TotalsFileBytes({{"GMQ", 10, 100}, {"WH", 20, 200}}));
    Write("quorvel.dmf", "12-19-2026\r\n");
  }

  int Run(DosFs& fs, int day, RecordingScreen* screen) {
    FixedClock clock(day);
    StatsEnv env{&fs, screen, &clock};
    return RunStats(" out.txt", env);
  }
};

// Whatever call fails, the run says so in one line, the totals file stays
// whole, and the next run ends with each day's figures counted exactly once.
TEST_F(RunUnderFaults, NoFigureIsLostOrCountedTwice) {
  auto host = MakeHostFs();
  const std::string rolled_once =
      TotalsFileBytes({{"WH", 21, 203}, {"GMQ", 11, 102}});
  for (int fail_at = 1;; ++fail_at) {
    SCOPED_TRACE(fail_at);
    Arrange();
    FaultyFs faulty(host.get(), fail_at);
    RecordingScreen screen;
    int code = Run(faulty, 20, &screen);
    if (!faulty.fired()) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(Read("quorvel.dax"), rolled_once);
      break;
    }
    SCOPED_TRACE(faulty.failed_call());
    EXPECT_EQ(code, 1);
    const std::string& out = screen.output();
    EXPECT_NE(out.find("\nquorvel !(fatal-008) : injected failure\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.substr(out.size() - 40),
              "quorvel !(fatal-008) : injected failure\n");
    // The totals file is always a whole one; after the retry, exactly one
    // roll-up happened (only a refused marker rename can repeat one).
    ASSERT_TRUE(Exists("quorvel.dax"));
    RecordingScreen retry_screen;
    EXPECT_EQ(Run(*host, 20, &retry_screen), 0);
    if (faulty.failed_call() != "rename quorvel.dmt") {
      EXPECT_EQ(Read("quorvel.dax"), rolled_once);
    }
    EXPECT_EQ(Read("quorvel.dmf"), "12-20-2026\r\n");
    EXPECT_FALSE(Exists("quorvel.tmp"));
    EXPECT_FALSE(Exists("quorvel.dmt"));
  }
}

// Random bytes in every input file: each run ends with one of its own
// lines, and a totals file it leaves behind is whole.
TEST_F(RunUnderFaults, AnyInputEndsWithOneOfTheRunsOwnLines) {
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
    Write("quorvel.lst", bytes(200, texty));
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
    EXPECT_TRUE(code == 0 || code == 1);
    if (last == "\xFE complete\n") {
      EXPECT_EQ(Contents("quorvel.dax").size() % 30, 0u);
    }
  }
}

}  // namespace
}  // namespace quorvel
