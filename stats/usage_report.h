// The usage report: a box-drawn table of 79-character lines in code page
// 437, one row per door with the day's uses and minutes and the new
// cumulative figures, and a totals row. On a new day the cumulative figures
// become the new door totals file, and the day marker moves to today.
#ifndef STATS_USAGE_REPORT_H_
#define STATS_USAGE_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_fs.h"
#include "platform/screen.h"
#include "platform/status.h"
#include "stats/log_analysis.h"
#include "stats/log_rollup.h"
#include "stats/totals_record.h"

namespace quorvel {

struct ReportRow {
  std::string name;  // the display name, at most 34 characters
  int32_t uses = 0;
  int32_t minutes = 0;
  int32_t total_uses = 0;
  int32_t total_minutes = 0;
};

// The day's minutes of a time accumulator: / 60 rounded half to even,
// never below 0.
int32_t DayMinutes(int32_t time);

// A door's row figures from its display name, its day and its stored record.
ReportRow MakeRow(const std::string& display_name, const DoorUse& use,
                  const TotalsRecord& stored);

// The report's lines (without line ends), titled with date and time texts.
std::vector<std::string> ReportLines(const std::vector<ReportRow>& rows,
                                     const std::string& date,
                                     const std::string& time);

struct ReportInput {
  std::string output_name;
  // Where the report goes, as checked at the start of the run; without one
  // the report replaces the file of output_name.
  WriteTarget* target = nullptr;
  std::vector<std::string> display_names;  // door i's at i - 1
  // Door i's key and its line of quorvel.lst at i - 1, which name the door
  // in a warning.
  std::vector<std::string> keys;
  std::vector<int> list_lines;
  std::vector<DoorUse> uses;
  std::vector<TotalsRecord> stored;  // record i for door i
  bool new_day = false;
  std::string today;  // the date text for the day marker
  // The marker's first line before the roll-up: the history's day.
  std::string marker_line;
  // The points of the roll-up record that the roll-up of a new day puts in
  // place with the totals, its lines of the history with them.
  std::vector<RollUpPoint> rollup_points;
};

// Writes the report file; on a new day then puts the rolled-up totals, the
// new day marker and the day's lines of the door history in place. Figures stop
// at the limits of a long; a door with a figure there (its day's uses or time,
// or a new cumulative figure) gets one warning line on the screen, and so does
// each column sum that reaches one.
Status WriteUsageReport(DosFs& fs, Screen& screen, Clock& clock,
                        const ReportInput& input);

}  // namespace quorvel

#endif  // STATS_USAGE_REPORT_H_
