// The statistics program's run, from banner to "■ complete".
#ifndef STATS_PROGRAM_H_
#define STATS_PROGRAM_H_

#include <chrono>
#include <string>
#include <string_view>

#include "common/directory_lock.h"
#include "platform/clock.h"
#include "platform/dos_fs.h"
#include "platform/screen.h"

namespace quorvel {

struct StatsEnv {
  DosFs* fs;
  Screen* screen;
  Clock* clock;
  // How long to wait for another run that holds the BBS directory.
  std::chrono::milliseconds lock_wait = kLockWaitLimit;
  // The node logs read beside the log config.tg names: the value of
  // QUORVEL_NODE_LOGS (node_logs.h); empty for none.
  std::string node_logs = {};
};

// The output file name from a command tail: leading spaces skipped, up to a
// CR or NUL, 'a' to 'z' upper-cased, trailing spaces kept.
std::string OutputFileName(std::string_view command_tail);

// Runs the program; gives the exit code.
int RunStats(std::string_view command_tail, const StatsEnv& env);

}  // namespace quorvel

#endif  // STATS_PROGRAM_H_
