// The rule for the report's name: the report is never written over a file
// that a run reads or keeps, nor over a directory. The BBS's config.tg and
// its system-operator log, the door list, every file quorvel or qvset keeps
// or leaves in the main directory, and the report's own work file (beside
// the report, so under that name in any directory) are each refused,
// however the name reaches them: another spelling or case, a drive letter,
// a link or a second mount of the directory.
#ifndef STATS_OUTPUT_GUARD_H_
#define STATS_OUTPUT_GUARD_H_

#include <string>

#include "platform/dos_fs.h"

namespace quorvel {

// The fatal line for a report name that must not be written, "" for one
// that may. `log_name` is the system-operator log as config.tg names it.
// Touches no file.
std::string RefuseReportName(DosFs& fs, const std::string& output_name,
                             const std::string& log_name);

}  // namespace quorvel

#endif  // STATS_OUTPUT_GUARD_H_
