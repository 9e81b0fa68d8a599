// Tests for clock readings turned into civil time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "tests/fixed_clock.h"

namespace quorvel {
namespace {

using testing::FixedClock;

// Checks how a clock reading, given as a whole second plus microseconds, becomes civil time when
// rounded and when truncated. Each table row sets up a fixed clock, and both results are compared
// as text, so a mismatch shows the full date and time.
std::chrono::sys_seconds At(int year, unsigned month, unsigned day, int hour,
                            int minute, int second) {
  using namespace std::chrono;
  return sys_days(year_month_day(std::chrono::year(year),
                                 std::chrono::month(month),
                                 std::chrono::day(day))) +
         hours(hour) + minutes(minute) + seconds(second);
}

std::string Text(const CivilTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year,
                t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

struct ClockCase {
  const char* what;
  std::chrono::sys_seconds at;
  // Microseconds past `at`; 500000 is the exact half, where the even second wins.
  int micros;
  const char* rounded;
  const char* truncated;
};

TEST(Clock, RoundedReadingGoesToTheNearestSecondHalfToEven) {
  // The two halves at 12:00 tell half-to-even from plain half-up: 12:00:01 plus 500000 goes up to
  // second 2, but 12:00:00 plus 500000 stays at 0. Second 59 is odd, so its half carries into the
  // next day.
  const ClockCase cases[] = {
      {"just before midnight rounds into the next year",
       At(2023, 12, 31, 23, 59, 59), 600000, "2024-01-01 00:00:00",
       "2023-12-31 23:59:59"},
      {"into a leap day", At(2024, 2, 28, 23, 59, 59), 999999,
       "2024-02-29 00:00:00", "2024-02-28 23:59:59"},
      {"a half on an even second stays", At(2024, 5, 6, 12, 0, 0), 500000,
       "2024-05-06 12:00:00", "2024-05-06 12:00:00"},
      {"a half on an odd second goes up", At(2024, 5, 6, 12, 0, 1), 500000,
       "2024-05-06 12:00:02", "2024-05-06 12:00:01"},
      {"a half at 23:59:59 goes to midnight", At(2024, 5, 6, 23, 59, 59),
       500000, "2024-05-07 00:00:00", "2024-05-06 23:59:59"},
      {"just below a half goes down", At(2024, 5, 6, 12, 0, 1), 499999,
       "2024-05-06 12:00:01", "2024-05-06 12:00:01"},
      {"just above a half goes up", At(2024, 5, 6, 12, 0, 0), 500001,
       "2024-05-06 12:00:01", "2024-05-06 12:00:00"},
      {"a whole second stays", At(1999, 1, 2, 3, 4, 5), 0,
       "1999-01-02 03:04:05", "1999-01-02 03:04:05"},
  };
  for (const ClockCase& c : cases) {
    // Names the row in a failure message, since all rows share the same two checks.
    SCOPED_TRACE(c.what);
    FixedClock clock(c.at, c.micros);
    EXPECT_EQ(Text(NowRounded(clock)), c.rounded);
    EXPECT_EQ(Text(NowTruncated(clock)), c.truncated);
  }
}

}  // namespace
}  // namespace quorvel
