// The day marker's date check: a real calendar, so that a marker naming a
// day that never was reads as no date at all (a new day), not as a later day.
#include "stats/day_marker.h"

#include <gtest/gtest.h>

#include <string>

#include "stats/date_text.h"
#include "tests/temp_cwd.h"

namespace quorvel {
namespace {

TEST(IsCalendarDate, AcceptsOnlyDaysOfTheCalendar) {
  const std::pair<const char*, bool> cases[] = {
      {"01-31-2027", true},  // a long month's last day
      {"12-31-2026", true},  {"01-01-2026", true},  {"04-30-2026", true},
      {"04-31-2026", false},  // April has 30
      {"06-31-2026", false}, {"09-31-2026", false}, {"11-31-2026", false},
      {"02-28-2026", true},  {"02-29-2026", false},  // a common year
      {"02-29-2024", true},                          // a leap year
      {"02-29-2000", true},                          // every 400th year leaps
      {"02-29-1900", false},                         // a century does not
      {"02-30-2024", false}, {"00-10-2026", false}, {"13-01-2026", false},
      {"06-00-2026", false}, {"06-32-2026", false}, {"6-01-2026", false},
      {"06-01-26", false},   {"06/01/2026", false}, {"06-01-2026 ", false},
      {"", false},
  };
  for (const auto& [text, valid] : cases)
    EXPECT_EQ(IsCalendarDate(text), valid) << text;
}

TEST(EarlierDate, ComparesValidDatesOnly) {
  EXPECT_TRUE(EarlierDate("12-31-2026", "01-01-2027"));
  EXPECT_TRUE(EarlierDate("01-31-2027", "02-01-2027"));
  EXPECT_FALSE(EarlierDate("02-01-2027", "01-31-2027"));
  EXPECT_FALSE(EarlierDate("04-30-2026", "04-30-2026"));
  EXPECT_FALSE(EarlierDate("04-30-2026", "04-31-2026"));
  EXPECT_FALSE(EarlierDate("02-28-2026", "02-29-2026"));
  EXPECT_TRUE(EarlierDate("02-28-2024", "02-29-2024"));
}

class DayMarkerTest : public testing::TempCwd {};

// A marker naming a day after today is a clock set back, and rolls nothing
// up; a marker naming a day that does not exist is no date, so a new day.
TEST_F(DayMarkerTest, ImpossibleDayIsANewDayNotALaterOne) {
  struct Case {
    const char* today;
    const char* marker;
    bool new_day;
    const char* later;
  };
  const Case cases[] = {
      {"04-30-2026", "04-31-2026", true, ""},
      {"02-28-2026", "02-29-2026", true, ""},
      {"01-30-2027", "01-31-2027", false, "01-31-2027"},
      {"02-28-2024", "02-29-2024", false, "02-29-2024"},
      {"01-31-2027", "01-31-2027", false, ""},
  };
  auto fs = MakeHostFs();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.today) + " " + c.marker);
    Write("quorvel.dmf", std::string(c.marker) + "\r\n");
    DayCheck check;
    ASSERT_TRUE(CheckDayMarker(*fs, c.today, &check).ok());
    EXPECT_EQ(check.new_day, c.new_day);
    EXPECT_EQ(check.later_marker, c.later);
  }
}

}  // namespace
}  // namespace quorvel
