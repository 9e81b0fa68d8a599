// The rule for the report's place: the report is never written over a file
// that a run reads or keeps, nor over a directory, a device, a FIFO or
// anything else but a regular file. The BBS's config.tg and its
// system-operator log, the door list, every file quorvel or qvset keeps or
// leaves in the main directory (there or not yet), and the report's own work
// file (beside the report, so under that name in any directory) are each
// refused, however the name reaches them: another spelling or case, a drive
// letter, a link or a second mount of the directory. The place is decided
// once (WriteTarget) and the report is written there, so a link or
// directory swapped in later moves nothing. A run as root follows no
// symbolic link that another user owns.
#ifndef STATS_OUTPUT_GUARD_H_
#define STATS_OUTPUT_GUARD_H_

#include <string>

#include "platform/dos_fs.h"

namespace quorvel {

// Sets `refusal` to the fatal line for a report to be written at `target`,
// which the report name `output_name` was opened as, or "" for one that may.
// `log_name` is the system-operator log as config.tg names it. Changes no
// file; an error is a failed look at one.
Status RefuseReportTarget(DosFs& fs, const WriteTarget& target,
                          const std::string& output_name,
                          const std::string& log_name, std::string* refusal);

}  // namespace quorvel

#endif  // STATS_OUTPUT_GUARD_H_
