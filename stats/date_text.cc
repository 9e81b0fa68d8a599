// Dates and times with leading zeros.
#include "stats/date_text.h"

#include <cstdio>

namespace quorvel {

std::string DateText(const CivilTime& time) {
  char text[32];
  // The widths are minimums: month 3 becomes 03, but a longer number is not shortened to fit.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", time.month, time.day,
                time.year);
  return text;
}

std::string TimeText(const CivilTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute,
                time.second);
  return text;
}

bool IsCalendarDate(std::string_view text) {
  // The size is tested first, so the fixed positions read here and below exist.
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return false;
  int parts[3] = {0, 0, 0};  // month, day, year
  const size_t starts[3] = {0, 3, 6}, lengths[3] = {2, 2, 4};
  for (int p = 0; p < 3; ++p) {
    for (size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      parts[p] = parts[p] * 10 + (text[i] - '0');
    }
  }
  const int month = parts[0], day = parts[1], year = parts[2];
  // The month must be known to be 1 to 12 before it indexes the table of month lengths.
  if (month < 1 || month > 12 || day < 1) return false;
  // Century years need to divide by 400: 2000 has a 29 February, 1900 has none.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  return day <= kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace quorvel
