// The commit of the totals and the day marker, and its recovery.
#include "stats/totals_commit.h"

#include "common/durable_file.h"
#include "stats/day_marker.h"
#include "stats/files.h"

namespace quorvel {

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
    // The totals were committed: the day is counted, and the marker says so.
    QV_RETURN_IF_ERROR(
        PutInPlace(fs, files::kDayMarkerWork, files::kDayMarker));
    return fs.SyncDirectoryOf(files::kDayMarker);
  }
  QV_RETURN_IF_ERROR(DeleteIfPresent(fs, files::kDayMarkerWork));
  return DeleteIfPresent(fs, files::kTotalsWork);
}

}  // namespace quorvel
