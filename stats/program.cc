// The run of the statistics program: banner, command tail, the checks of
// config.tg, the log and the door list, then the steps in order. The one
// place that writes a fatal line and picks the exit code.
#include "stats/program.h"

#include <chrono>
#include <memory>
#include <new>
#include <optional>

#include "common/byte_access.h"
#include "common/command_words.h"
#include "common/text.h"
#include "platform/dos_find.h"
#include "platform/host.h"
#include "stats/date_text.h"
#include "stats/day_marker.h"
#include "stats/door_list.h"
#include "stats/door_totals.h"
#include "stats/files.h"
#include "stats/log_analysis.h"
#include "stats/log_rollup.h"
#include "stats/messages.h"
#include "stats/node_logs.h"
#include "stats/output_guard.h"
#include "stats/usage_report.h"

namespace quorvel {
namespace {

constexpr int64_t kLogDirectoryOffset = 322;  // its length byte

// How a run ends: 0 for a completed run (and the help words), 2 for the
// endings that stop it before it does anything (the syntax lines, fatal-02,
// fatal-003, fatal-004, fatal-010, fatal-011), 1 for the failures it cannot
// get past.
constexpr int kNothingDone = 2;

struct Ending {
  std::string line;
  int exit_code;
};

Ending Failed(const Status& status) {
  if (status.code() == Status::Code::kCorrupt) return {status.message(), 1};
  return {msg::kIoFailurePrefix + status.message(), 1};
}

// The two syntax lines: the first written here, the second as the ending.
Ending Syntax(Screen& screen, int exit_code) {
  screen.WriteLine(msg::kSyntax1);
  return {msg::kSyntax2, exit_code};
}

void WriteBanner(Screen& screen) {
  screen.WriteLine("");
  screen.WriteLine(msg::kBanner);
  screen.WriteLine(msg::kCredit);
  screen.WriteLine("");
}

std::string CurrentDirectory() {
  std::string here = CurrentDirectoryText();
  return here.empty() ? msg::kCurrentDirectory : OneLine(here);
}

// Where a missing log was looked for: the log directory as config.tg names
// it, the current directory it stands under when it names no drive and no
// root, and a missing closing separator, which glues "sysop.log" to the
// directory's last name.
std::string NoLogLine(const std::string& log_directory,
                      const std::string& log_name) {
  if (log_directory.empty())
    return msg::kNoLogHerePrefix + CurrentDirectory() + msg::kNoLogHereSuffix;
  std::string line = msg::kNoLogPrefix + OneLine(log_name) + msg::kNoLogMiddle +
                     OneLine(log_directory);
  char first = log_directory.front(), last = log_directory.back();
  bool rooted = first == '\\' || first == '/' ||
                (log_directory.size() >= 2 && log_directory[1] == ':');
  if (!rooted) line += msg::kNoLogUnder + CurrentDirectory();
  if (last != '\\' && last != '/' && last != ':') line += msg::kNoLogUnclosed;
  return line + msg::kNoLogSuffix;
}

// Reads the log directory from config.tg; ends the run on a missing, empty
// or short file. A missing one is told where it was looked for first.
std::optional<Ending> ReadLogDirectory(DosFs& fs, Screen& screen,
                                       std::string* log_directory) {
  std::unique_ptr<File> file;
  int64_t length = 0;
  bool missing = false;
  Status status = OpenNonEmpty(fs, files::kConfig, &length, &file, &missing);
  if (!status.ok()) return Failed(status);
  if (missing)
    screen.WriteLine(msg::kNoConfigPrefix + CurrentDirectory() +
                     msg::kNoConfigSuffix);
  if (length == 0) return Ending{msg::kConfigEmpty, kNothingDone};
  if (length <= kLogDirectoryOffset) return Ending{msg::kConfigShort, 1};
  std::string field(256, '\0');
  size_t got = 0;
  status = file->ReadAt(kLogDirectoryOffset, field.data(), field.size(), &got);
  if (status.ok()) status = file->Close();
  if (!status.ok()) return Failed(status);
  field.resize(got);
  *log_directory = ReadLengthPrefixed(field, 0);
  return std::nullopt;
}

// The presence checks of the log and the door list; a missing file gets
// missing_line first, when there is one.
std::optional<Ending> CheckNotEmpty(DosFs& fs, Screen& screen,
                                    const std::string& name,
                                    const std::string& empty_line,
                                    const std::string& missing_line = "") {
  std::unique_ptr<File> file;
  int64_t length = 0;
  bool missing = false;
  Status status = OpenNonEmpty(fs, name, &length, &file, &missing);
  if (status.ok() && file) status = file->Close();
  if (!status.ok()) return Failed(status);
  if (missing && !missing_line.empty()) screen.WriteLine(missing_line);
  if (length == 0) return Ending{empty_line, kNothingDone};
  return std::nullopt;
}

class StatsRun {
 public:
  explicit StatsRun(const StatsEnv& env) : env_(env) {}

  // From the banner to the end of the checks, the loading of the door list
  // the last of them.
  std::optional<Ending> Start(std::string_view command_tail);
  // The steps after the checks; an error ends the run.
  Status Steps();

 private:
  // The node logs that exist and hold something, each once; a missing one
  // is named in a warning, a report name that is one ends the run.
  std::optional<Ending> FindNodeLogs();

 private:
  const StatsEnv& env_;
  std::unique_ptr<DirectoryLock> lock_;
  std::unique_ptr<WriteTarget> report_target_;
  std::string today_;
  std::string output_name_;
  std::string log_name_;
  // Every log the run reads: log_name_ first, then the node logs.
  std::vector<std::string> logs_;
  DoorList doors_;
};

std::optional<Ending> StatsRun::Start(std::string_view command_tail) {
  // The help and version words touch no file.
  CommandWord word = FindCommandWord(command_tail);
  if (word == CommandWord::kVersion) {
    env_.screen->WriteLine(msg::kBanner);
    return Ending{PackageLine(), 0};
  }
  WriteBanner(*env_.screen);
  if (word == CommandWord::kHelp) return Syntax(*env_.screen, 0);
  today_ = DateText(NowTruncated(*env_.clock));
  output_name_ = OutputFileName(command_tail);
  if (output_name_.empty()) return Syntax(*env_.screen, kNothingDone);
  // Two runs in one BBS directory at once would interleave their renames.
  Status locked = LockBbsDirectory(
      *env_.fs, env_.lock_wait,
      [this] { env_.screen->WriteLine(msg::kWaitingForLock); }, &lock_);
  if (locked.code() == Status::Code::kBusy)
    return Ending{msg::kLockTimeoutPrefix + WaitLimitText(env_.lock_wait) +
                      msg::kLockTimeoutSuffix,
                  1};
  if (!locked.ok()) return Failed(locked);
  std::string log_directory;
  if (auto ending = ReadLogDirectory(*env_.fs, *env_.screen, &log_directory))
    return ending;
  log_name_ = log_directory + files::kLogName;
  if (auto ending =
          CheckNotEmpty(*env_.fs, *env_.screen, log_name_,
                        msg::kLogEmptyPrefix + log_name_ + " is 0 length",
                        NoLogLine(log_directory, log_name_)))
    return ending;
  if (auto ending = CheckNotEmpty(*env_.fs, *env_.screen, files::kDoorList,
                                  msg::kDoorListEmpty))
    return ending;
  // Nothing is written yet: a report name that would overwrite a file the
  // run reads or keeps ends the run here. The place checked is held, and the
  // report is written there.
  Status opened = env_.fs->OpenTarget(output_name_, &report_target_);
  if (!opened.ok()) return Failed(opened);
  std::string refusal;
  Status checked = RefuseReportTarget(*env_.fs, *report_target_, output_name_,
                                      log_name_, &refusal);
  if (!checked.ok()) return Failed(checked);
  if (!refusal.empty()) return Ending{refusal, kNothingDone};
  if (auto ending = FindNodeLogs()) return ending;
  // A list saved with the wrong line ends stops the run here, before the
  // totals are recovered, read or reconciled.
  Status loaded = LoadDoorList(*env_.fs, *env_.screen, &doors_, &refusal);
  if (!loaded.ok()) return Failed(loaded);
  if (!refusal.empty()) return Ending{refusal, kNothingDone};
  return std::nullopt;
}

std::optional<Ending> StatsRun::FindNodeLogs() {
  logs_ = {log_name_};
  if (env_.node_logs.empty()) return std::nullopt;
  std::unique_ptr<DosFind> find = MakeHostFind();
  std::vector<FileIdentity> seen = {env_.fs->Identify(log_name_)};
  for (const std::string& name :
       NodeLogNames(env_.node_logs, *find, *env_.screen)) {
    FileIdentity identity = env_.fs->Identify(name);
    bool twice = false;
    for (const FileIdentity& other : seen) twice |= SameFile(identity, other);
    if (twice) continue;
    seen.push_back(identity);
    std::unique_ptr<File> file;
    int64_t length = 0;
    bool missing = false;
    Status status = OpenNonEmpty(*env_.fs, name, &length, &file, &missing);
    if (status.ok() && file) status = file->Close();
    if (!status.ok()) return Failed(status);
    if (missing)
      env_.screen->WriteLine(msg::kMissingNodeLogPrefix + OneLine(name) +
                             msg::kMissingNodeLogSuffix);
    if (length == 0) continue;  // a node that has logged nothing yet
    std::string refusal;
    Status checked = RefuseReportTarget(*env_.fs, *report_target_,
                                        output_name_, name, &refusal);
    if (!checked.ok()) return Failed(checked);
    if (!refusal.empty()) return Ending{refusal, kNothingDone};
    logs_.push_back(name);
  }
  return std::nullopt;
}

Status StatsRun::Steps() {
  DosFs& fs = *env_.fs;
  const DoorList& doors = doors_;
  ReportInput report;
  report.output_name = output_name_;
  report.target = report_target_.get();
  report.today = today_;
  std::vector<std::string> keys = doors.Keys();
  QV_RETURN_IF_ERROR(
      PrepareTotals(fs, *env_.screen, keys, today_, &report.stored));
  DayCheck day;
  QV_RETURN_IF_ERROR(CheckDayMarker(fs, today_, &day));
  report.new_day = day.new_day;
  report.marker_line = day.marker_line;
  if (!day.later_marker.empty()) {
    env_.screen->WriteLine(msg::kClockBackPrefix + today_ +
                           msg::kClockBackMiddle + day.later_marker +
                           msg::kClockBackSuffix);
  }
  if (!report.new_day) QV_RETURN_IF_ERROR(StoreTotals(fs, report.stored));
  std::vector<RollUpPoint> points;
  QV_RETURN_IF_ERROR(LoadRollUpRecord(fs, *env_.screen, &points));
  std::vector<RollUpPoint> next_points;
  report.uses.assign(keys.size(), DoorUse());
  for (const std::string& log : logs_) {
    LogDay log_day;
    QV_RETURN_IF_ERROR(CountLogDay(fs, *env_.screen, log, keys, points,
                                   report.new_day, &log_day));
    // A roll-up reports what it rolls up; a later run counts from there.
    AddUses(report.new_day ? log_day.rolled_uses : log_day.uses, &report.uses);
    next_points.push_back(log_day.point);
  }
  if (report.new_day)
    report.rollup_points = KeepOthers(points, std::move(next_points));
  for (const std::string& line : doors.lines)
    report.display_names.push_back(DisplayName(line));
  report.keys = keys;
  report.list_lines = doors.line_numbers;
  QV_RETURN_IF_ERROR(WriteUsageReport(fs, *env_.screen, *env_.clock, report));
  if (report.new_day) {
    const std::vector<RollUpPoint>& rolled = report.rollup_points;
    for (size_t i = 0; i < logs_.size(); ++i)
      env_.screen->WriteLine(msg::kRolledUpPrefix + OneLine(logs_[i]) +
                             msg::kRolledUpMiddle +
                             std::to_string(rolled[i].length));
  }
  return Status::Ok();
}

}  // namespace

std::string OutputFileName(std::string_view command_tail) {
  size_t start = command_tail.find_first_not_of(' ');
  if (start == std::string_view::npos) return "";
  std::string_view rest = command_tail.substr(start);
  rest = rest.substr(0, rest.find_first_of(std::string_view("\r\0", 2)));
  return UpperAscii(rest);
}

int RunStats(std::string_view command_tail, const StatsEnv& env) {
  std::optional<Ending> ending;
  try {
    StatsRun run(env);
    ending = run.Start(command_tail);
    if (!ending) {
      Status status = run.Steps();
      ending = status.ok() ? Ending{msg::kComplete, 0} : Failed(status);
    }
  } catch (const std::bad_alloc&) {
    // Whatever was half done is left as a stopped run leaves it, which the
    // next run recovers.
    ending = Ending{msg::kOutOfMemory, 1};
  }
  env.screen->FinishRow();
  env.screen->WriteLine(OneLine(ending->line));
  return ending->exit_code;
}

}  // namespace quorvel
