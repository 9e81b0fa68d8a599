// quorvel: door-usage statistics for the BBS in the current directory.
#include <cstdlib>

#include "platform/clock.h"
#include "platform/command_tail.h"
#include "platform/dos_fs.h"
#include "platform/screen.h"
#include "stats/program.h"

// Lends the host's file system, screen and clock to one run as raw pointers; the owners here
// outlive it.
int main(int argc, char** argv) {
  auto fs = quorvel::MakeHostFs();
  auto screen = quorvel::MakeStdoutScreen();
  auto clock = quorvel::MakeSystemClock();
  quorvel::StatsEnv env{fs.get(), screen.get(), clock.get()};
  // An unset variable gives null, so node_logs then keeps its default.
  if (const char* node_logs = std::getenv("QUORVEL_NODE_LOGS"))
    env.node_logs = node_logs;
  return quorvel::RunStats(quorvel::CommandTail(argc, argv), env);
}
