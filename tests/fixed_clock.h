// A clock stopped at one moment, for runs that must happen on a chosen date
// without any outside time-faking tool. Its local time is UTC.
#ifndef TESTS_FIXED_CLOCK_H_
#define TESTS_FIXED_CLOCK_H_

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/clock.h"

namespace quorvel::testing {

class FixedClock : public Clock {
 public:
  FixedClock(std::chrono::sys_seconds at, int micros = 0)
      : seconds_(at.time_since_epoch().count()), micros_(micros) {}
  // "YYYY-MM-DD hh:mm:ss"; a text that does not parse stops at the epoch.
  explicit FixedClock(const std::string& when) : FixedClock(Parse(when)) {}

  void Now(int64_t* seconds, int* micros) override {
    *seconds = seconds_;
    *micros = micros_;
  }
  CivilTime Local(int64_t seconds) override {
    std::chrono::sys_seconds at{std::chrono::seconds(seconds)};
    auto day = std::chrono::floor<std::chrono::days>(at);
    std::chrono::year_month_day date(day);
    std::chrono::hh_mm_ss time(at - day);
    return {int(date.year()),
            int(unsigned(date.month())),
            int(unsigned(date.day())),
            int(time.hours().count()),
            int(time.minutes().count()),
            int(time.seconds().count())};
  }

  static std::chrono::sys_seconds Parse(const std::string& when) {
    int y = 1970, mo = 1, d = 1, h = 0, mi = 0, s = 0;
    std::sscanf(when.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    std::chrono::sys_days day = std::chrono::year{y} / mo / d;
    return day + std::chrono::hours(h) + std::chrono::minutes(mi) +
           std::chrono::seconds(s);
  }

 private:
  int64_t seconds_;
  int micros_;
};

}  // namespace quorvel::testing

#endif  // TESTS_FIXED_CLOCK_H_
