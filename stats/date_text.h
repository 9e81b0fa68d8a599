// Dates and times as the statistics program writes them.
#ifndef STATS_DATE_TEXT_H_
#define STATS_DATE_TEXT_H_

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace quorvel {

// MM-DD-YYYY, each part with leading zeros: 03-05-1997.
std::string DateText(const CivilTime& time);
// HH:MM:SS on the 24-hour clock: 21:05:09.
std::string TimeText(const CivilTime& time);

// Whether text is a date text of a day the calendar has: MM-DD-YYYY, all
// digits, a month 01 to 12 and a day that month has in that year (29
// February only in a leap year of the Gregorian calendar).
bool IsCalendarDate(std::string_view text);

}  // namespace quorvel

#endif  // STATS_DATE_TEXT_H_
