// Reading the rotated logs into the door history: the logs that the nightly
// script keeps beside sysop.log, named SYSOP.yyyymmdd by the day they hold,
// give the history the days before it was kept. Each is counted by the
// nightly run's rules (the door list as quorvel loads it, the same log
// analysis), and recorded as that day, rolled up on the day of the read-in.
// A day the history holds already is passed over, so reading in twice
// counts nothing twice. The days looked for are the ten years (3,653 days)
// up to yesterday. The lines are added to the history through its work
// file, as a roll-up adds them: a stopped read-in is finished by the next
// run of quorvel or of the read-in.
#ifndef PAGES_READ_IN_H_
#define PAGES_READ_IN_H_

#include <string>

#include "platform/dos_fs.h"
#include "platform/screen.h"
#include "platform/status.h"

namespace quorvel {

struct ReadInResult {
  int days_read = 0;    // logs counted into the history
  int days_held = 0;    // logs of days the history holds already
  std::string refusal;  // the line that stopped it before anything was read
};

// today: YYYY-MM-DD.
Status ReadInRotatedLogs(DosFs& fs, Screen& screen, const std::string& today,
                         ReadInResult* result);

}  // namespace quorvel

#endif  // PAGES_READ_IN_H_
