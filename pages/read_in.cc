// Reading the rotated logs in.
#include "pages/read_in.h"

#include <set>

#include "common/durable_file.h"
#include "common/text.h"
#include "pages/messages.h"
#include "stats/door_history.h"
#include "stats/door_list.h"
#include "stats/files.h"
#include "stats/log_analysis.h"
#include "stats/totals_commit.h"
#include "stats/usage_report.h"

namespace quorvel {
namespace {

constexpr size_t kLogDirectoryOffset = 322;  // its length byte
constexpr int64_t kDaysLookedFor = 3653;

// The log directory as config.tg names it; a refusal for a missing or
// short config.tg.
Status LogDirectory(DosFs& fs, std::string* directory, std::string* refusal) {
  std::optional<std::string> config;
  QV_RETURN_IF_ERROR(ReadWholeFile(fs, files::kConfig, &config));
  // The length byte itself must be there, so the shortest file accepted has 323 bytes. A refusal
  // is returned with an Ok status: callers have to look at the text as well as the status.
  if (!config || config->size() <= kLogDirectoryOffset) {
    *refusal = pages_msg::kNoConfig;
    return Status::Ok();
  }
  *directory = ReadLengthPrefixed(*config, kLogDirectoryOffset);
  return Status::Ok();
}

// Nothing is put between the directory and the name, so the directory must end in its separator:
// "LOGS\" and 2026-12-18 give LOGS\SYSOP.20261218.
std::string RotatedName(const std::string& directory, const std::string& iso) {
  return directory + "SYSOP." + iso.substr(0, 4) + iso.substr(5, 2) +
         iso.substr(8, 2);
}

// The day's lines of a rotated log, one a door.
Status CountLog(DosFs& fs, Screen& screen, const std::string& name,
                const std::string& day, const std::string& today,
                const std::vector<std::string>& keys,
                std::vector<HistoryEntry>* entries) {
  screen.WriteLine(pages_msg::kReadingIn + name);
  std::vector<DoorUse> uses;
  QV_RETURN_IF_ERROR(AnalyzeLog(fs, screen, name, keys, &uses));
  screen.FinishRow();
  // uses runs parallel to keys. A door nobody ran still gets an entry with zeros, which records
  // that its day was counted.
  for (size_t i = 0; i < keys.size(); ++i)
    entries->push_back(
        {day, today, keys[i], uses[i].uses, DayMinutes(uses[i].time)});
  return Status::Ok();
}

}  // namespace

Status ReadInRotatedLogs(DosFs& fs, Screen& screen, const std::string& today,
                         ReadInResult* result) {
  *result = ReadInResult();
  // A stopped commit or read-in is finished first, as quorvel would.
  QV_RETURN_IF_ERROR(RecoverInterruptedCommit(fs));
  std::string directory;
  QV_RETURN_IF_ERROR(LogDirectory(fs, &directory, &result->refusal));
  if (!result->refusal.empty()) return Status::Ok();
  DoorList doors;
  QV_RETURN_IF_ERROR(LoadDoorList(fs, screen, &doors, &result->refusal));
  if (!result->refusal.empty()) return Status::Ok();
  std::vector<HistoryEntry> history;
  // Read only after the recovery above, so that days whose lines were just put back count as held.
  QV_RETURN_IF_ERROR(ReadHistory(fs, files::kHistory, &history));
  std::set<std::string> held;
  for (const HistoryEntry& entry : history) held.insert(entry.day);
  history.clear();
  std::vector<HistoryEntry> entries;
  const std::vector<std::string> keys = doors.Keys();
  const int64_t last = DayNumber(today) - 1;
  // Both ends are included, hence the + 1. Going from the oldest day up puts the new entries in
  // date order. Names are made from real dates, so a file such as SYSOP.20261299 is never asked
  // for.
  for (int64_t day = last - kDaysLookedFor + 1; day <= last; ++day) {
    const std::string iso = IsoFromDayNumber(day);
    const std::string name = RotatedName(directory, iso);
    bool present = false;
    // Presence is tested before held, so days_held counts only days that still have a log.
    QV_RETURN_IF_ERROR(FilePresent(fs, name, &present));
    if (!present) continue;
    if (held.count(iso)) {
      ++result->days_held;
      continue;
    }
    QV_RETURN_IF_ERROR(CountLog(fs, screen, name, iso, today, keys, &entries));
    ++result->days_read;
  }
  // With nothing new, the work file and the history are left alone, and the counts still reach the
  // caller.
  if (entries.empty()) return Status::Ok();
  std::string work;
  QV_RETURN_IF_ERROR(HistoryWorkBytes(fs, screen, entries, &work));
  // The work file has to be complete before the history is touched, because a stopped append is
  // finished from it.
  QV_RETURN_IF_ERROR(WriteWorkFile(fs, files::kHistoryWork, work));
  QV_RETURN_IF_ERROR(
      AppendHistoryWork(fs, files::kHistoryWork, files::kHistory, &work));
  return fs.SyncDirectoryOf(files::kHistory);
}

}  // namespace quorvel
