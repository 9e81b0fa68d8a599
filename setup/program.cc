// The run of the set-up program, step by step. The one place that writes
// the last line of a failed run and picks the exit code.
#include "setup/program.h"

#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_access.h"
#include "common/directory_lock.h"
#include "common/numbers.h"
#include "common/text.h"
#include "setup/dir_listing.h"
#include "setup/menu_commands.h"
#include "setup/messages.h"

namespace quorvel {
namespace {

constexpr char kConfig[] = "config.tg";
constexpr char kDoorList[] = "quorvel.lst";
constexpr char kMenuPattern[] = "*.MNU";
constexpr int64_t kMenuDirectoryOffset = 242;  // its length byte
constexpr size_t kNameFieldWidth = 12;
constexpr int kProgressColumn = 38;

// How a run that stops early ends: the abort line on a missing or empty
// config.tg keeps code 0, the failures it cannot get past give code 1.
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
  screen.WriteLine(setup_msg::kFiringUp);
}

// Reads the menu directory; ends the run on a missing, empty or short file.
std::optional<Ending> ReadMenuDirectory(DosFs& fs, std::string* menu_dir) {
  std::unique_ptr<File> file;
  int64_t length = 0;
  Status status = OpenNonEmpty(fs, kConfig, &length, &file);
  if (!status.ok()) return Failed(status);
  if (length == 0) return Ending{setup_msg::kConfigEmpty, 0};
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
  // The menu files passed over, once the progress row is closed.
  void ShowSkipped();

 private:
  void Warn(const std::string& text);
  void List();
  // Adds the door lines of one menu file; a file that cannot be opened is
  // passed over with a warning.
  Status ScanMenu(const std::string& name, TextWriter& door_list);

  const SetupEnv& env_;
  std::unique_ptr<DirectoryLock> lock_;
  ListingTable table_;
  int16_t entry_count_ = 0;
  std::string menu_dir_;
  std::vector<std::string> skipped_;  // shown once the progress row is done
};

void SetupRun::Warn(const std::string& text) {
  env_.screen->WriteLine(setup_msg::kWarningPrefix + text);
}

std::optional<Ending> SetupRun::Start() {
  WriteBanner(*env_.screen);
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
  if (auto ending = ReadMenuDirectory(*env_.fs, &menu_dir_)) return ending;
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
  std::unique_ptr<File> file;
  QV_RETURN_IF_ERROR(env_.fs->Open(kDoorList, OpenMode::kCreate, &file));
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

Status SetupRun::ScanMenu(const std::string& name, TextWriter& door_list) {
  std::unique_ptr<File> menu;
  Status opened = env_.fs->Open(name, OpenMode::kRead, &menu);
  if (!opened.ok()) {
    skipped_.push_back(opened.message() + setup_msg::kSkipped);
    return Status::Ok();
  }
  Status status = ExtractDoorCommands(*menu, door_list);
  Status closed = menu->Close();
  return status.ok() ? closed : status;
}

void SetupRun::ShowSkipped() {
  for (const std::string& warning : skipped_) Warn(warning);
}

void WriteClosing(Screen& screen) {
  screen.WriteLine(setup_msg::kDone);
  screen.WriteLine(setup_msg::kRule);
  screen.WriteLine(setup_msg::kRemember1);
  screen.WriteLine(setup_msg::kRemember2);
}

int RunOnce(const SetupEnv& env) {
  SetupRun run(env);
  std::optional<Ending> ending = run.Start();
  if (!ending) {
    Status status = run.Scan();
    env.screen->WriteLine("");  // closes the progress row
    run.ShowSkipped();
    if (status.ok()) {
      WriteClosing(*env.screen);
      return 0;
    }
    ending = Failed(status);
  }
  env.screen->FinishRow();
  env.screen->WriteLine(ending->line);
  return ending->exit_code;
}

}  // namespace

int RunSetup(const SetupEnv& env) {
  try {
    return RunOnce(env);
  } catch (const std::bad_alloc&) {
    env.screen->FinishRow();
    env.screen->WriteLine(setup_msg::kOutOfMemory);
    return 1;
  }
}

}  // namespace quorvel
