// Waiting for the directory lock, within a limit.
#include "common/directory_lock.h"

#include <thread>

namespace quorvel {

// Polls the directory lock about every 50 ms until a try ends in something other than Busy or the
// limit has run out, and puts such a limit into words. The steady clock keeps a change of the
// system time from stretching or cutting the wait.
Status LockBbsDirectory(DosFs& fs, std::chrono::milliseconds limit,
                        const std::function<void()>& waiting,
                        std::unique_ptr<DirectoryLock>* lock) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point give_up = Clock::now() + limit;
  bool told = false;
  for (;;) {
    Status status = fs.TryLockCurrentDirectory(lock);
    if (status.code() != Status::Code::kBusy) return status;
    // Checked after a try, so a limit of zero still makes one attempt.
    if (Clock::now() >= give_up) return status;
    if (!told) waiting();
    told = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string WaitLimitText(std::chrono::milliseconds limit) {
  // Part seconds are dropped: 1999 ms reads as "1 second".
  long long seconds =
      std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  if (seconds >= 60 && seconds % 60 == 0)
    return std::to_string(seconds / 60) +
           (seconds == 60 ? " minute" : " minutes");
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace quorvel
