// The day marker quorvel.dmf: one line, the date text of the latest run that
// was a first run or the first run of a new day. A run whose date text
// differs from the marker's first line is the first of a new day; its counts
// are rolled into the totals, and the marker is rewritten only once the
// rolled-up totals are in place.
#ifndef STATS_DAY_MARKER_H_
#define STATS_DAY_MARKER_H_

#include <string>

#include "platform/dos_fs.h"
#include "platform/status.h"

namespace quorvel {

struct DayCheck {
  // Set when the marker's first line is not exactly today's date text,
  // unless that line is a date later than today's.
  bool new_day = false;
  // The marker's date when it lies after today (the clock was set back, or
  // was once set ahead); empty otherwise. Such a run rolls nothing up.
  std::string later_marker;
  // The marker's first line as it stood: the day a roll-up's counts
  // belong to.
  std::string marker_line;
};

// Reads the marker. A missing or empty marker reads as an empty first line;
// a first line that is no valid MM-DD-YYYY date means a new day.
Status CheckDayMarker(DosFs& fs, const std::string& today, DayCheck* check);

// Whether the date text `a` names an earlier day than `b`; false unless
// both are valid MM-DD-YYYY dates.
bool EarlierDate(const std::string& a, const std::string& b);

// The marker's bytes for a date text: the text and CR LF.
std::string DayMarkerBytes(const std::string& today);

}  // namespace quorvel

#endif  // STATS_DAY_MARKER_H_
