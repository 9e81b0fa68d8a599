// Putting new totals and the files that go with them in place together, so
// that a run stopped at any point never loses a day nor counts one twice.
//
// The totals go to their work file quorvel.tmp, and each file that follows
// them (the day marker, through quorvel.dmt, and the door history's new
// lines, through quorvel.dhw) to its own work file, all
// forced to the disk. The rename of quorvel.tmp over quorvel.dax is the
// commit point; the followers are put in place after it, in the order of
// the table in totals_commit.cc. A run that finds work files left by a
// stopped run reads them by that order: a follower's work file without
// quorvel.tmp means the totals were committed and only that follower is
// missing, so it is put in place, if it holds what a commit writes (for the
// marker: a calendar date and CR LF; for the roll-up record quorvel.rup,
// through quorvel.ruw, its end line with the check of its bytes; for the
// history: its offset line and whole history lines; anything else goes, and
// the file in place stays). The marker and the roll-up record are put in
// place by a rename; the history by writing its lines at their offset,
// which a second time finds done. quorvel.tmp still there means nothing was
// committed, and every work file goes.
#ifndef STATS_TOTALS_COMMIT_H_
#define STATS_TOTALS_COMMIT_H_

#include <optional>
#include <string>

#include "platform/dos_fs.h"
#include "platform/status.h"

namespace quorvel {

// What one commit puts in place. A follower left unset is not touched.
struct CommitBytes {
  std::string totals;
  std::optional<std::string> marker;  // the day marker's bytes
  // The door history's work file: the roll-up's lines (door_history.h).
  std::optional<std::string> history;
  std::optional<std::string> rollup;  // the roll-up record's bytes
};

// Replaces quorvel.dax with bytes.totals and then each follower that is
// set, by the order above.
Status CommitTotals(DosFs& fs, const CommitBytes& bytes);

// CommitTotals with the day marker moved to today's date text and a
// roll-up record that holds no log: a first run's.
Status CommitTotalsAndMarker(DosFs& fs, const std::string& totals_bytes,
                             const std::string& today);

// Finishes or discards what a stopped run left, by the rule above.
Status RecoverInterruptedCommit(DosFs& fs);

}  // namespace quorvel

#endif  // STATS_TOTALS_COMMIT_H_
