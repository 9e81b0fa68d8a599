// The statistics pages program's run: banner, the door history, the door
// list and the totals read from the BBS's main directory, then the web
// page, the two CSV files and the bulletin written.
#ifndef PAGES_PROGRAM_H_
#define PAGES_PROGRAM_H_

#include <chrono>
#include <string>
#include <string_view>

#include "common/directory_lock.h"
#include "platform/clock.h"
#include "platform/dos_fs.h"
#include "platform/screen.h"

namespace quorvel {

struct PagesEnv {
  DosFs* fs;
  Screen* screen;
  Clock* clock;  // today, for the read-in
  // How long to wait for another run that holds the BBS directory.
  std::chrono::milliseconds lock_wait = kLockWaitLimit;
};

// The names beside the page: its directory part, then these.
inline constexpr char kHistoryCsvName[] = "qvhist.csv";
inline constexpr char kMonthsCsvName[] = "qvmonth.csv";
inline constexpr char kBulletinName[] = "qvtop10.txt";

// What the run writes: the page first, then the three beside it.
std::vector<std::string> OutputNames(const std::string& page_name);

// Runs the program; "--read-in" (any case) reads the rotated logs into the
// history instead of writing the pages (read_in.h). gives the exit code: 0 when
// all is written (and for the help and version words), 2 when nothing was done
// (the syntax lines, a name refused), 1 for a failure.
int RunPages(std::string_view command_tail, const PagesEnv& env);

}  // namespace quorvel

#endif  // PAGES_PROGRAM_H_
