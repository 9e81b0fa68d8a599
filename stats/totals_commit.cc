// The commit of the totals and the day marker, and its recovery.
#include "stats/totals_commit.h"

#include <memory>

#include "common/durable_file.h"
#include "stats/date_text.h"
#include "stats/day_marker.h"
#include "stats/files.h"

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

// Whether the marker work file holds a whole marker; only its first bytes
// are read, one more than a marker has.
Status MarkerWorkIsWhole(DosFs& fs, bool* whole) {
  *whole = false;
  std::unique_ptr<File> file;
  QV_RETURN_IF_ERROR(fs.Open(files::kDayMarkerWork, OpenMode::kRead, &file));
  std::string bytes(DayMarkerBytes("MM-DD-YYYY").size() + 1, '\0');
  size_t got = 0;
  Status status = file->ReadAt(0, bytes.data(), bytes.size(), &got);
  Status closed = file->Close();
  QV_RETURN_IF_ERROR(status);
  QV_RETURN_IF_ERROR(closed);
  bytes.resize(got);
  *whole = IsWholeMarker(bytes);
  return Status::Ok();
}

}  // namespace

Status CommitTotalsAndMarker(DosFs& fs, const std::string& totals_bytes,
                             const std::string& today) {
  QV_RETURN_IF_ERROR(WriteWorkFile(fs, files::kTotalsWork, totals_bytes));
  QV_RETURN_IF_ERROR(
      WriteWorkFile(fs, files::kDayMarkerWork, DayMarkerBytes(today)));
  QV_RETURN_IF_ERROR(PutInPlace(fs, files::kTotalsWork, files::kTotals));
  QV_RETURN_IF_ERROR(PutInPlace(fs, files::kDayMarkerWork, files::kDayMarker));
  return fs.SyncDirectoryOf(files::kTotals);
}

Status RecoverInterruptedCommit(DosFs& fs) {
  bool totals_work = false, marker_work = false;
  QV_RETURN_IF_ERROR(FilePresent(fs, files::kTotalsWork, &totals_work));
  QV_RETURN_IF_ERROR(FilePresent(fs, files::kDayMarkerWork, &marker_work));
  if (marker_work && !totals_work) {
    bool whole = false;
    QV_RETURN_IF_ERROR(MarkerWorkIsWhole(fs, &whole));
    if (whole) {
      // The totals were committed: the day is counted, and the marker says
      // so.
      QV_RETURN_IF_ERROR(
          PutInPlace(fs, files::kDayMarkerWork, files::kDayMarker));
      return fs.SyncDirectoryOf(files::kDayMarker);
    }
    // Anything else is no marker: the one in place stays.
  }
  QV_RETURN_IF_ERROR(DeleteIfPresent(fs, files::kDayMarkerWork));
  return DeleteIfPresent(fs, files::kTotalsWork);
}

}  // namespace quorvel
