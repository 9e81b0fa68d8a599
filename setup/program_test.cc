// Tests for the set-up run over an in-memory file system that can fail its
// Nth call: every failure must end the run with one line and code 1, apart
// from a menu file that cannot be opened, which is passed over; and the
// list it replaces is never lost.
#include "setup/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace quorvel {
namespace {

class FailingFs;

// A file of FailingFs; every call counts as one call of the file system.
class MemoryFile : public File {
 public:
  MemoryFile(FailingFs* fs, std::string name) : fs_(fs), name_(name) {}
  Status Length(int64_t* length) override;
  Status ReadAt(int64_t offset, char* buf, size_t n, size_t* got) override;
  Status WriteAt(int64_t offset, std::string_view data) override;
  Status Sync() override;
  Status Close() override;

 private:
  FailingFs* fs_;
  std::string name_;
};

class FailingFs : public DosFs {
 public:
  explicit FailingFs(int fail_at) : fail_at_(fail_at) {}

  // The injected failure, when this call is the one chosen.
  Status Call(const std::string& op, const std::string& name) {
    if (++calls_ != fail_at_) return Status::Ok();
    return Status::IoError(op + " " + name + ": injected");
  }

  Status Open(const std::string& name, OpenMode mode,
              std::unique_ptr<File>* file) override {
    QV_RETURN_IF_ERROR(Call("open", name));
    if (mode == OpenMode::kRead && !files_.count(name))
      return Status::NotFound("open " + name + ": no such file");
    if (mode == OpenMode::kCreateNew && files_.count(name))
      return Status::IoError("open " + name + ": exists");
    if (mode == OpenMode::kCreate) files_[name].clear();
    files_[name];
    *file = std::make_unique<MemoryFile>(this, name);
    return Status::Ok();
  }
  Status Delete(const std::string& name) override {
    QV_RETURN_IF_ERROR(Call("delete", name));
    files_.erase(name);
    return Status::Ok();
  }
  Status Rename(const std::string& from, const std::string& to) override {
    QV_RETURN_IF_ERROR(Call("rename", from));
    if (!files_.count(from)) return Status::NotFound("rename " + from);
    files_[to] = files_[from];
    files_.erase(from);
    return Status::Ok();
  }
  Status SyncDirectoryOf(const std::string& name) override {
    return Call("fsync directory of", name);
  }
  Status LockCurrentDirectory(std::unique_ptr<DirectoryLock>* lock) override {
    QV_RETURN_IF_ERROR(Call("lock", "the current directory"));
    *lock = std::make_unique<DirectoryLock>();
    return Status::Ok();
  }

  std::map<std::string, std::string> files_;
  int calls_ = 0;

 private:
  int fail_at_;
};

Status MemoryFile::Length(int64_t* length) {
  QV_RETURN_IF_ERROR(fs_->Call("stat", name_));
  *length = int64_t(fs_->files_[name_].size());
  return Status::Ok();
}

Status MemoryFile::ReadAt(int64_t offset, char* buf, size_t n, size_t* got) {
  *got = 0;
  QV_RETURN_IF_ERROR(fs_->Call("read", name_));
  const std::string& bytes = fs_->files_[name_];
  if (size_t(offset) >= bytes.size()) return Status::Ok();
  *got = std::min(n, bytes.size() - size_t(offset));
  std::memcpy(buf, bytes.data() + offset, *got);
  return Status::Ok();
}

Status MemoryFile::WriteAt(int64_t offset, std::string_view data) {
  QV_RETURN_IF_ERROR(fs_->Call("write", name_));
  std::string& bytes = fs_->files_[name_];
  if (bytes.size() < size_t(offset) + data.size())
    bytes.resize(size_t(offset) + data.size());
  bytes.replace(size_t(offset), data.size(), data);
  return Status::Ok();
}

Status MemoryFile::Sync() { return fs_->Call("fsync", name_); }
Status MemoryFile::Close() { return fs_->Call("close", name_); }

// Finds A.MNU and B.MNU under the directory M\.
class TwoMenus : public DosFind {
 public:
  bool FindFirst(const std::string& pattern, uint16_t, uint8_t* area) override {
    next_ = 0;
    return pattern == "M\\*.MNU" && FindNext(area);
  }
  bool FindNext(uint8_t* area) override {
    static const char* kNames[] = {"A.MNU", "B.MNU"};
    if (next_ == 2) return false;
    std::strcpy(reinterpret_cast<char*>(area + dta::kName), kNames[next_++]);
    return true;
  }
  std::vector<std::string> TakeWarnings() override { return {}; }

 private:
  int next_ = 0;
};

std::string Menu(const std::string& key) {
  std::string record(234, '\0');
  record[179] = 2;
  record.replace(180, 2, "DX");
  record[182] = char(key.size());
  record.replace(183, key.size(), key);
  return std::string(575, '\0') + record;
}

struct Outcome {
  int exit_code;
  std::string screen;
  std::map<std::string, std::string> files;
  int calls;
  std::string door_list() const {
    auto it = files.find("quorvel.lst");
    return it == files.end() ? "<none>" : it->second;
  }
};

const char kOldList[] = "AAA * edited by hand\r\n";

Outcome RunFailingAt(int fail_at) {
  FailingFs fs(fail_at);
  std::string config(300, '\0');
  config[242] = 2;
  config.replace(243, 2, "M\\");
  fs.files_["config.tg"] = config;
  fs.files_["M\\A.MNU"] = Menu("AAA");
  fs.files_["M\\B.MNU"] = Menu("BBB");
  fs.files_["quorvel.lst"] = kOldList;
  fs.files_["quorvel.bak"] = "an older backup\r\n";
  TwoMenus find;
  RecordingScreen screen;
  int code = RunSetup({&fs, &find, &screen});
  return {code, screen.output(), fs.files_, fs.calls_};
}

// The screen's last row, without its line end.
std::string LastLine(const std::string& screen) {
  std::string rows = screen.substr(0, screen.size() - 1);
  return rows.substr(rows.rfind('\n') + 1);
}

TEST(RunSetupTest, EveryFailureEndsTheRunWithOneLine) {
  const std::string new_list = "AAA * \r\nBBB * \r\n";
  Outcome clean = RunFailingAt(0);
  ASSERT_EQ(clean.exit_code, 0);
  ASSERT_EQ(clean.door_list(), new_list);
  EXPECT_EQ(clean.files.at("quorvel.bak"), kOldList);
  EXPECT_EQ(clean.files.count("quorvel.lsw"), 0u);
  EXPECT_NE(
      clean.screen.find("\xFE the replaced quorvel.lst is kept as quorvel.bak\n"
                        "\xFE done\n"),
      std::string::npos)
      << clean.screen;
  for (int n = 1; n <= clean.calls; ++n) {
    SCOPED_TRACE("failing call " + std::to_string(n));
    Outcome run = RunFailingAt(n);
    // The list is the old one or a whole new one, never half-written, and
    // the hand-edited list is never lost; nor is the older backup, until
    // the hand-edited one replaces it whole.
    std::string list = run.door_list();
    bool skipped =
        run.screen.find("\xFE warning: open M\\") != std::string::npos;
    EXPECT_TRUE(list == kOldList || list == new_list ||
                (skipped && (list == "AAA * \r\n" || list == "BBB * \r\n")))
        << list;
    std::string backup = run.files["quorvel.bak"];
    EXPECT_TRUE(backup == "an older backup\r\n" || backup == kOldList);
    EXPECT_TRUE(list == kOldList || backup == kOldList);
    if (skipped) {
      // A menu that cannot be opened is passed over; the other still counts.
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(list.size(), std::string("AAA * \r\n").size());
      continue;
    }
    EXPECT_EQ(run.exit_code, 1);
    // A failed run takes its work files with it.
    EXPECT_EQ(run.files.count("quorvel.lsw"), 0u);
    EXPECT_EQ(run.files.count("quorvel.bkw"), 0u);
    std::string last = LastLine(run.screen);
    EXPECT_TRUE(last.starts_with("qvset! : ")) << run.screen;
    EXPECT_TRUE(last.ends_with(": injected")) << run.screen;
    EXPECT_EQ(run.screen.find("\xFE done"), std::string::npos) << run.screen;
  }
}

}  // namespace
}  // namespace quorvel
