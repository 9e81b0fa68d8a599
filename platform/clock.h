// The system clock, as local civil time.
#ifndef PLATFORM_CLOCK_H_
#define PLATFORM_CLOCK_H_

#include <cstdint>
#include <memory>

namespace quorvel {

struct CivilTime {
  int year = 0;   // four digits
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // One reading of the clock: seconds since the epoch and the microseconds
  // into that second.
  virtual void Now(int64_t* seconds, int* micros) = 0;
  // Local civil time of a moment given in seconds since the epoch.
  virtual CivilTime Local(int64_t seconds) = 0;
};

// The date and time of one reading, the fraction of a second dropped.
CivilTime NowTruncated(Clock& clock);
// The date and time of one reading, rounded to the nearest second (23:59:59.6
// gives the next day at 00:00:00).
CivilTime NowRounded(Clock& clock);

// Local time through the C library, so the usual time-faking tools apply.
std::unique_ptr<Clock> MakeSystemClock();

}  // namespace quorvel

#endif  // PLATFORM_CLOCK_H_
