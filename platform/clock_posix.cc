// The host clock through gettimeofday and localtime_r.
#include <sys/time.h>
#include <time.h>

#include "platform/clock.h"

namespace quorvel {
namespace {

// Now splits one gettimeofday reading into seconds and microseconds, and Local turns such seconds
// into a CivilTime. The class holds no state.
class SystemClock : public Clock {
 public:
  void Now(int64_t* seconds, int* micros) override {
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    *seconds = tv.tv_sec;
    *micros = int(tv.tv_usec);
  }

  CivilTime Local(int64_t seconds) override {
    time_t t = time_t(seconds);
    struct tm tm;
    ::localtime_r(&t, &tm);
    CivilTime c;
    // struct tm counts years from 1900 and months from 0, so 96 and 7 become 1996 and 8.
    c.year = tm.tm_year + 1900;
    c.month = tm.tm_mon + 1;
    c.day = tm.tm_mday;
    c.hour = tm.tm_hour;
    c.minute = tm.tm_min;
    c.second = tm.tm_sec;
    return c;
  }
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() {
  return std::make_unique<SystemClock>();
}

}  // namespace quorvel
