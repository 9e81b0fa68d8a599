// The commit of the totals and their followers, and its recovery.
#include "stats/totals_commit.h"

#include <memory>

#include "common/durable_file.h"
#include "stats/date_text.h"
#include "stats/day_marker.h"
#include "stats/door_history.h"
#include "stats/files.h"
#include "stats/log_rollup.h"

namespace quorvel {
namespace {

// Whether bytes are a whole marker as the commit writes it: a calendar date
// and CR LF, nothing more. The commit forces the marker to the disk before
// the totals go in place, so a lone one that is empty, cut short or garbled
// was not left by a commit, and a date without its line end is not whole.
bool IsWholeMarker(const std::string& bytes) {
  const std::string date = bytes.substr(0, 10);
  return IsCalendarDate(date) && bytes == DayMarkerBytes(date);
}

// A file that follows the totals into place.
struct Follower {
  const char* work_name;
  const char* name;
  std::optional<std::string> CommitBytes::*bytes;
  // Whether a work file that a stopped run left holds what a commit
  // writes; only so many of its first bytes are read.
  bool (*is_whole)(const std::string& bytes);
  size_t read_limit;
  // Puts a whole work file in place of the file and removes it; `bytes`
  // are its contents when the commit has them at hand, else null.
  Status (*put_in_place)(DosFs& fs, const std::string& work_name,
                         const std::string& name, const std::string* bytes);
};

Status RenameInPlace(DosFs& fs, const std::string& work_name,
                     const std::string& name, const std::string*) {
  return PutInPlace(fs, work_name, name);
}

// For the marker, one more byte than a marker has: a longer file is not a whole
// marker.
const Follower kFollowers[] = {
    {files::kDayMarkerWork, files::kDayMarker, &CommitBytes::marker,
     IsWholeMarker, 13, RenameInPlace},
    {files::kRollUpRecordWork, files::kRollUpRecord, &CommitBytes::rollup,
     IsWholeRollUpRecord, kRollUpRecordLimit + 1, RenameInPlace},
};

// The work file of a read-in's lines (or of a roll-up by an earlier
// version): finished like a follower, after the record's lines are in
// place. Its first megabyte is read.
const Follower kHistoryWork = {
    files::kHistoryWork, files::kHistory, nullptr,
    IsWholeHistoryWork,  1 << 20,         AppendHistoryWork};

// The history lines a record's bytes hold, if any.
std::optional<HistoryLines> LinesOf(const std::optional<std::string>& bytes) {
  std::vector<RollUpPoint> points;
  std::optional<HistoryLines> lines;
  if (bytes && ParseRollUpRecord(*bytes, &points, &lines)) return lines;
  return std::nullopt;
}

// Puts the lines of the record in place in the history; with force, the
// history is then forced to the disk.
Status PutRecordedLines(DosFs& fs, bool force) {
  std::optional<std::string> record;
  QV_RETURN_IF_ERROR(ReadWholeFile(fs, files::kRollUpRecord, &record));
  if (const std::optional<HistoryLines> lines = LinesOf(record))
    return PutHistoryLines(fs, *lines, force);
  return Status::Ok();
}

// Whether a follower's work file holds what a commit writes.
Status WorkIsWhole(DosFs& fs, const Follower& follower, bool* whole) {
  *whole = false;
  std::unique_ptr<File> file;
  QV_RETURN_IF_ERROR(fs.Open(follower.work_name, OpenMode::kRead, &file));
  std::string bytes(follower.read_limit, '\0');
  size_t got = 0;
  Status status = file->ReadAt(0, bytes.data(), bytes.size(), &got);
  Status closed = file->Close();
  QV_RETURN_IF_ERROR(status);
  QV_RETURN_IF_ERROR(closed);
  bytes.resize(got);
  *whole = follower.is_whole(bytes);
  return Status::Ok();
}

// A follower's work file after the totals were committed: put in place
// when whole; anything else goes, and the file in place stays.
Status FinishFollower(DosFs& fs, const Follower& follower, bool* placed) {
  bool present = false, whole = false;
  QV_RETURN_IF_ERROR(FilePresent(fs, follower.work_name, &present));
  if (present) QV_RETURN_IF_ERROR(WorkIsWhole(fs, follower, &whole));
  if (!whole) return DeleteIfPresent(fs, follower.work_name);
  *placed = true;
  return follower.put_in_place(fs, follower.work_name, follower.name, nullptr);
}

}  // namespace

Status CommitTotals(DosFs& fs, const CommitBytes& bytes) {
  QV_RETURN_IF_ERROR(WriteWorkFile(fs, files::kTotalsWork, bytes.totals));
  for (const Follower& follower : kFollowers) {
    if (const auto& own = bytes.*follower.bytes)
      QV_RETURN_IF_ERROR(WriteWorkFile(fs, follower.work_name, *own));
  }
  QV_RETURN_IF_ERROR(PutInPlace(fs, files::kTotalsWork, files::kTotals));
  for (const Follower& follower : kFollowers) {
    if (const auto& own = bytes.*follower.bytes)
      QV_RETURN_IF_ERROR(
          follower.put_in_place(fs, follower.work_name, follower.name, &*own));
  }
  QV_RETURN_IF_ERROR(fs.SyncDirectoryOf(files::kTotals));
  // The record in place holds the lines: the history's copy is not forced.
  if (const std::optional<HistoryLines> lines = LinesOf(bytes.rollup))
    return PutHistoryLines(fs, *lines, false);
  return Status::Ok();
}

Status ForceRecordedHistory(DosFs& fs) { return PutRecordedLines(fs, true); }

Status CommitTotalsAndMarker(DosFs& fs, const std::string& totals_bytes,
                             const std::string& today) {
  CommitBytes bytes;
  bytes.totals = totals_bytes;
  bytes.marker = DayMarkerBytes(today);
  // Nothing is rolled up yet: the record says so.
  bytes.rollup = RollUpRecordBytes({});
  return CommitTotals(fs, bytes);
}

Status RecoverInterruptedCommit(DosFs& fs) {
  bool totals_work = false, placed = false;
  QV_RETURN_IF_ERROR(FilePresent(fs, files::kTotalsWork, &totals_work));
  for (const Follower& follower : kFollowers) {
    // The totals were not committed: nothing of this commit may stay.
    if (totals_work)
      QV_RETURN_IF_ERROR(DeleteIfPresent(fs, follower.work_name));
    else
      QV_RETURN_IF_ERROR(FinishFollower(fs, follower, &placed));
  }
  // The record's lines first: a read-in's go after them.
  QV_RETURN_IF_ERROR(PutRecordedLines(fs, false));
  if (totals_work)
    QV_RETURN_IF_ERROR(DeleteIfPresent(fs, kHistoryWork.work_name));
  else
    QV_RETURN_IF_ERROR(FinishFollower(fs, kHistoryWork, &placed));
  if (placed) return fs.SyncDirectoryOf(files::kTotals);
  return DeleteIfPresent(fs, files::kTotalsWork);
}

}  // namespace quorvel
