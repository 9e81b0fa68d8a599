// Dates and times with leading zeros.
#include "stats/date_text.h"

#include <cstdio>

namespace quorvel {

std::string DateText(const CivilTime& time) {
  char text[32];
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

}  // namespace quorvel
