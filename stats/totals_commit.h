// Putting new totals and the day marker in place together, so that a run
// stopped at any point never loses a day nor counts one twice.
//
// Both go to work files first (quorvel.tmp, quorvel.dmt), forced to the
// disk. The rename of quorvel.tmp over quorvel.dax is the commit point; the
// marker follows. A run that finds the work files left by a stopped run
// reads them by that order: quorvel.dmt without quorvel.tmp means the
// totals were committed and only the marker is missing, so it is put in
// place, if it holds a whole marker (a calendar date and CR LF; anything
// else goes, and the marker in place stays); both together mean nothing was
// committed, and both go.
#ifndef STATS_TOTALS_COMMIT_H_
#define STATS_TOTALS_COMMIT_H_

#include <string>

#include "platform/dos_fs.h"
#include "platform/status.h"

namespace quorvel {

// Replaces quorvel.dax with totals_bytes and then quorvel.dmf with today's
// date text, by the order above.
Status CommitTotalsAndMarker(DosFs& fs, const std::string& totals_bytes,
                             const std::string& today);

// Finishes or discards what a stopped run left, by the rule above.
Status RecoverInterruptedCommit(DosFs& fs);

}  // namespace quorvel

#endif  // STATS_TOTALS_COMMIT_H_
