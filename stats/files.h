// The names of the files the statistics program reads and owns. All but the
// log and the report lie in the current directory.
#ifndef STATS_FILES_H_
#define STATS_FILES_H_

namespace quorvel::files {

inline constexpr char kConfig[] = "config.tg";
inline constexpr char kLogName[] = "sysop.log";  // after the log directory
inline constexpr char kDoorList[] = "quorvel.lst";
inline constexpr char kTotals[] = "quorvel.dax";
inline constexpr char kTotalsWork[] = "quorvel.tmp";
inline constexpr char kDayMarker[] = "quorvel.dmf";
// The new day marker waits here while the rolled-up totals go in place.
inline constexpr char kDayMarkerWork[] = "quorvel.dmt";
inline constexpr char kTotalsBackup[] = "quorvel.dab";
inline constexpr char kTotalsBackupWork[] = "quorvel.dbw";

}  // namespace quorvel::files

#endif  // STATS_FILES_H_
