// The names of the files the statistics program reads and owns. All but the
// log and the report lie in the current directory.
#ifndef STATS_FILES_H_
#define STATS_FILES_H_

#include "common/bbs_files.h"

namespace quorvel::files {

using bbs_files::kConfig;
inline constexpr char kLogName[] = "sysop.log";  // after the log directory
using bbs_files::kDoorList;
inline constexpr char kTotals[] = "quorvel.dax";
inline constexpr char kTotalsWork[] = "quorvel.tmp";
inline constexpr char kDayMarker[] = "quorvel.dmf";
// The new day marker waits here while the rolled-up totals go in place.
inline constexpr char kDayMarkerWork[] = "quorvel.dmt";
// What has been rolled up of each log, and its work file while the totals
// are replaced.
inline constexpr char kRollUpRecord[] = "quorvel.rup";
inline constexpr char kRollUpRecordWork[] = "quorvel.ruw";
// A copy of the totals, and its work file while it is replaced.
inline constexpr char kTotalsBackup[] = "quorvel.dab";
inline constexpr char kTotalsBackupWork[] = "quorvel.dbw";
// The door history, the work file of a read-in's lines (a roll-up's ride
// in the roll-up record), and where a damaged history is kept.
inline constexpr char kHistory[] = "quorvel.dhy";
inline constexpr char kHistoryWork[] = "quorvel.dhw";
inline constexpr char kHistoryAside[] = "quorvel.dhx";

}  // namespace quorvel::files

#endif  // STATS_FILES_H_
