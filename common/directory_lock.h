// The lock on the BBS directory that every run of either program takes, so
// that two runs never interleave their renames and a statistics run never
// reads a half-written door list.
#ifndef COMMON_DIRECTORY_LOCK_H_
#define COMMON_DIRECTORY_LOCK_H_

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/dos_fs.h"
#include "platform/status.h"

namespace quorvel {

// How long a run waits for another to let go before it gives up: long
// enough for any run to end, short enough that a stopped or suspended run
// cannot block every later one for good.
inline constexpr std::chrono::milliseconds kLockWaitLimit =
    std::chrono::minutes(5);

// Takes the lock on the current directory. When another run holds it,
// `waiting` is called once and the lock is tried again until `limit` has
// passed; then the result is Busy.
Status LockBbsDirectory(DosFs& fs, std::chrono::milliseconds limit,
                        const std::function<void()>& waiting,
                        std::unique_ptr<DirectoryLock>* lock);

// A wait limit in words: "5 minutes", "1 second", "90 seconds".
std::string WaitLimitText(std::chrono::milliseconds limit);

}  // namespace quorvel

#endif  // COMMON_DIRECTORY_LOCK_H_
