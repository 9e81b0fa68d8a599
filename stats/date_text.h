// Dates and times as the statistics program writes them.
#ifndef STATS_DATE_TEXT_H_
#define STATS_DATE_TEXT_H_

#include <string>

#include "platform/clock.h"

namespace quorvel {

// MM-DD-YYYY, each part with leading zeros: 03-05-1997.
std::string DateText(const CivilTime& time);
// HH:MM:SS on the 24-hour clock: 21:05:09.
std::string TimeText(const CivilTime& time);

}  // namespace quorvel

#endif  // STATS_DATE_TEXT_H_
