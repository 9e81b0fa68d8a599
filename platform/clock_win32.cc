// The host clock through the Windows API: the system time as a file time,
// and local time with the daylight-saving rule of the date in question.
#include <windows.h>

#include "platform/clock.h"

namespace quorvel {
namespace {

// 100-nanosecond ticks from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochTicks = 116444736000000000LL;
constexpr int64_t kTicksPerSecond = 10000000;

class SystemClock : public Clock {
 public:
  void Now(int64_t* seconds, int* micros) override {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    int64_t ticks =
        int64_t((uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime) -
        kEpochTicks;
    *seconds = ticks / kTicksPerSecond;
    *micros = int(ticks % kTicksPerSecond / 10);
  }

  CivilTime Local(int64_t seconds) override {
    uint64_t ticks = uint64_t(seconds * kTicksPerSecond + kEpochTicks);
    FILETIME when{DWORD(ticks), DWORD(ticks >> 32)};
    SYSTEMTIME utc, local;
    CivilTime c;
    if (!::FileTimeToSystemTime(&when, &utc) ||
        !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
      return c;
    c.year = local.wYear;
    c.month = local.wMonth;
    c.day = local.wDay;
    c.hour = local.wHour;
    c.minute = local.wMinute;
    c.second = local.wSecond;
    return c;
  }
};

}  // namespace

std::unique_ptr<Clock> MakeSystemClock() {
  return std::make_unique<SystemClock>();
}

}  // namespace quorvel
