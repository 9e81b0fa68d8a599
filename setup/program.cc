// The run of the set-up program, step by step. The one place that writes
// the last line of a failed run and picks the exit code.
#include "setup/program.h"

#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/bbs_files.h"
#include "common/byte_access.h"
#include "common/command_words.h"
#include "common/directory_lock.h"
#include "common/durable_file.h"
#include "common/numbers.h"
#include "common/text.h"
#include "platform/host.h"
#include "setup/dir_listing.h"
#include "setup/menu_commands.h"
#include "setup/messages.h"

namespace quorvel {
namespace {

using bbs_files::kBackupWork;
using bbs_files::kConfig;
using bbs_files::kDoorList;
using bbs_files::kDoorListBackup;
using bbs_files::kDoorListWork;
constexpr char kMenuPattern[] = "*.MNU";
constexpr int64_t kMenuDirectoryOffset = 242;  // its length byte
constexpr size_t kNameFieldWidth = 12;
constexpr int kProgressColumn = 38;

// How a run that stops early ends: the abort line on a missing or empty
// config.tg gives code 2 (nothing was done), the failures it cannot get past
// give code 1.
constexpr int kNothingDone = 2;

struct Ending {
  std::string line;
  int exit_code;
};

Ending Failed(const Status& status) {
  return {setup_msg::kFailurePrefix + status.message(), 1};
}

void WriteBanner(Screen& screen) {
  screen.WriteLine("");
  screen.WriteLine(setup_msg::kBanner);
  screen.WriteLine(setup_msg::kCredit);
  screen.WriteLine("");
}

// Reads the menu directory; ends the run on a missing, empty or short file.
// A missing one is told where it was looked for first.
std::optional<Ending> ReadMenuDirectory(DosFs& fs, Screen& screen,
                                        std::string* menu_dir) {
  std::unique_ptr<File> file;
  int64_t length = 0;
  bool missing = false;
  Status status = OpenNonEmpty(fs, kConfig, &length, &file, &missing);
  if (!status.ok()) return Failed(status);
  if (missing) {
    std::string here = CurrentDirectoryText();
    screen.WriteLine(
        setup_msg::kNoConfigPrefix +
        (here.empty() ? setup_msg::kCurrentDirectory : OneLine(here)) +
        setup_msg::kNoConfigSuffix);
  }
  if (length == 0) return Ending{setup_msg::kConfigEmpty, kNothingDone};
  if (length <= kMenuDirectoryOffset) {
    status = file->Close();
    if (!status.ok()) return Failed(status);
    return Ending{setup_msg::kConfigShort, 1};
  }
  std::string field(256, '\0');
  size_t got = 0;
  status = file->ReadAt(kMenuDirectoryOffset, field.data(), field.size(), &got);
  if (status.ok()) status = file->Close();
  if (!status.ok()) return Failed(status);
  field.resize(got);
  *menu_dir = ReadLengthPrefixed(field, 0);
  return std::nullopt;
}

// The name field of a listing entry with its spaces taken out.
std::string MenuFileName(const std::string& entry) {
  std::string name;
  for (char c : entry.substr(0, kNameFieldWidth))
    if (c != ' ') name += c;
  return name;
}

// A space in the sign position, the digits, one space.
std::string CountText(int value) {
  std::string text = " ";
  text += NumberText(value);
  text += ' ';
  return text;
}

class SetupRun {
 public:
  explicit SetupRun(const SetupEnv& env) : env_(env) {}

  // From the banner to the listing of the menu files.
  std::optional<Ending> Start();
  // Writes the door list from the listed menu files.
  Status Scan();
  // The menu files passed over and the backup taken, once the progress row
  // is closed.
  void ShowNotes();

 private:
  void Warn(const std::string& text);
  void List();
  // Writes the new list into the work file.
  Status WriteWorkList();
  // Adds the door lines of one menu file; a file that cannot be opened is
  // passed over with a warning.
  Status ScanMenu(const std::string& name, TextWriter& door_list);
  // Puts the work file in place of the list, keeping the old list.
  Status PutListInPlace();

  const SetupEnv& env_;
  std::unique_ptr<DirectoryLock> lock_;
  ListingTable table_;
  int16_t entry_count_ = 0;
  std::string menu_dir_;
  // Warnings about menu files, shown once the progress row is done.
  std::vector<std::string> skipped_;
  bool kept_backup_ = false;
};

void SetupRun::Warn(const std::string& text) {
  env_.screen->WriteLine(setup_msg::kWarningPrefix + text);
}

std::optional<Ending> SetupRun::Start() {
  WriteBanner(*env_.screen);
  env_.screen->WriteLine(setup_msg::kFiringUp);
  // A statistics run in the same directory must not read a half-written list.
  Status locked = LockBbsDirectory(
      *env_.fs, env_.lock_wait,
      [this] { env_.screen->WriteLine(setup_msg::kWaitingForLock); }, &lock_);
  if (locked.code() == Status::Code::kBusy) {
    return Ending{setup_msg::kLockTimeoutPrefix +
                      WaitLimitText(env_.lock_wait) + ", abort",
                  1};
  }
  if (!locked.ok()) return Failed(locked);
  // Another user's link would have root copy what it leads to.
  if (env_.fs->ThroughForeignLink(kDoorList))
    return Ending{setup_msg::kForeignListLink, kNothingDone};
  if (auto ending = ReadMenuDirectory(*env_.fs, *env_.screen, &menu_dir_))
    return ending;
  List();
  return std::nullopt;
}

void SetupRun::List() {
  int left_out = ListDirectory(*env_.find, &table_, &entry_count_,
                               menu_dir_ + kMenuPattern);
  for (const std::string& warning : env_.find->TakeWarnings()) Warn(warning);
  if (left_out > 0) Warn(NumberText(left_out) + setup_msg::kLeftOutSuffix);
  env_.screen->Write(setup_msg::kCreating);
  env_.screen->Write(CountText(entry_count_));
  env_.screen->WriteLine(setup_msg::kToBeScanned);
  env_.screen->Write(setup_msg::kScanning);
}

Status SetupRun::Scan() {
  Status status = WriteWorkList();
  if (status.ok()) status = PutListInPlace();
  if (!status.ok()) {
    DeleteIfPresent(*env_.fs, kDoorListWork);
    DeleteIfPresent(*env_.fs, kBackupWork);
  }
  return status;
}

Status SetupRun::WriteWorkList() {
  // A work file left by a stopped run is the only one that can be there.
  QV_RETURN_IF_ERROR(DeleteIfPresent(*env_.fs, kDoorListWork));
  std::unique_ptr<File> file;
  QV_RETURN_IF_ERROR(env_.fs->Open(kDoorListWork, OpenMode::kCreateNew, &file));
  TextWriter door_list(file.get());
  for (int i = 1; i <= entry_count_; ++i) {
    std::string name = MenuFileName(table_[size_t(i)]);
    env_.screen->MoveToColumn(kProgressColumn);
    env_.screen->Write(name + std::string(12, ' '));
    Status status = ScanMenu(menu_dir_ + name, door_list);
    if (!status.ok()) {
      door_list.Close(/*sync=*/false);  // the first failure is the one told
      return status;
    }
  }
  return door_list.Close(/*sync=*/true);
}

// The order keeps the old list under quorvel.lst until the new one takes its
// place in one rename, so a stop at any point leaves quorvel.lst whole, old
// or new: the new list is whole on the disk first; then the old list is
// copied to quorvel.bak through a work file of its own (an older backup goes
// in that rename); then the new list is renamed over quorvel.lst, which an
// existing list of any case keeps its name. A missing or empty old list, or
// one the new list repeats byte for byte, keeps no backup, so an older
// backup stays.
Status SetupRun::PutListInPlace() {
  DosFs& fs = *env_.fs;
  std::optional<std::string> old_list, new_list;
  // The backup is no more readable than the list it copies.
  uint32_t old_bits = 0;
  QV_RETURN_IF_ERROR(ReadWholeFile(fs, kDoorList, &old_list, &old_bits));
  QV_RETURN_IF_ERROR(ReadWholeFile(fs, kDoorListWork, &new_list));
  if (old_list && !old_list->empty() && old_list != new_list) {
    QV_RETURN_IF_ERROR(
        ReplaceFile(fs, kBackupWork, kDoorListBackup, *old_list, &old_bits));
    kept_backup_ = true;
  }
  QV_RETURN_IF_ERROR(fs.Rename(kDoorListWork, kDoorList));
  return fs.SyncDirectoryOf(kDoorList);
}

Status SetupRun::ScanMenu(const std::string& name, TextWriter& door_list) {
  std::unique_ptr<File> menu;
  Status opened = env_.fs->Open(name, OpenMode::kRead, &menu);
  if (!opened.ok()) {
    skipped_.push_back(opened.message() + setup_msg::kSkipped);
    return Status::Ok();
  }
  std::vector<int64_t> mended;
  Status status = ExtractDoorCommands(*menu, door_list, &mended);
  for (int64_t record : mended) {
    skipped_.push_back(OneLine(name) + setup_msg::kMendedRecord +
                       std::to_string(record) + setup_msg::kMendedSuffix);
  }
  Status closed = menu->Close();
  return status.ok() ? closed : status;
}

void SetupRun::ShowNotes() {
  // A wrong menu directory or drive mapping shows as a list with no door.
  if (entry_count_ == 0) {
    Warn(OneLine(
        setup_msg::kNoMenuPrefix +
        (menu_dir_.empty() ? setup_msg::kNoMenuCurrentDirectory : menu_dir_) +
        setup_msg::kNoMenuSuffix));
  }
  for (const std::string& warning : skipped_) Warn(warning);
  if (kept_backup_) env_.screen->WriteLine(setup_msg::kKeptBackup);
}

void WriteClosing(Screen& screen) {
  screen.WriteLine(setup_msg::kDone);
  screen.WriteLine(setup_msg::kRule);
  screen.WriteLine(setup_msg::kRemember1);
  screen.WriteLine(setup_msg::kRemember2);
}

int RunOnce(const SetupEnv& env, std::string_view command_tail) {
  // The help and version words touch no file.
  CommandWord word = FindCommandWord(command_tail);
  if (word == CommandWord::kVersion) {
    env.screen->WriteLine(setup_msg::kBanner);
    env.screen->WriteLine(PackageLine());
    return 0;
  }
  if (word == CommandWord::kHelp) {
    WriteBanner(*env.screen);
    env.screen->WriteLine(setup_msg::kSyntax1);
    env.screen->WriteLine(setup_msg::kSyntax2);
    return 0;
  }
  SetupRun run(env);
  std::optional<Ending> ending = run.Start();
  if (!ending) {
    Status status = run.Scan();
    env.screen->WriteLine("");  // closes the progress row
    run.ShowNotes();
    if (status.ok()) {
      WriteClosing(*env.screen);
      return 0;
    }
    ending = Failed(status);
  }
  env.screen->FinishRow();
  env.screen->WriteLine(OneLine(ending->line));
  return ending->exit_code;
}

}  // namespace

int RunSetup(const SetupEnv& env, std::string_view command_tail) {
  try {
    return RunOnce(env, command_tail);
  } catch (const std::bad_alloc&) {
    env.screen->FinishRow();
    env.screen->WriteLine(setup_msg::kOutOfMemory);
    return 1;
  }
}

}  // namespace quorvel
