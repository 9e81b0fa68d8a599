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

// Sets *new_day when the marker's first line is not exactly today's date
// text. A missing or empty marker reads as an empty first line.
Status CheckDayMarker(DosFs& fs, const std::string& today, bool* new_day);

// The marker's bytes for a date text: the text and CR LF.
std::string DayMarkerBytes(const std::string& today);

}  // namespace quorvel

#endif  // STATS_DAY_MARKER_H_
