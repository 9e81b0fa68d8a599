// Putting new totals and the files that go with them in place together, so
// that a run stopped at any point never loses a day nor counts one twice.
//
// The totals go to their work file quorvel.tmp, and each file that follows
// them (the day marker, through quorvel.dmt, and the roll-up record
// quorvel.rup, through quorvel.ruw) to its own work file, all forced to the
// disk. The rename of quorvel.tmp over quorvel.dax is the commit point; the
// followers are put in place after it, in the order of the table in
// totals_commit.cc. A run that finds work files left by a stopped run reads
// them by that order: a follower's work file without quorvel.tmp means the
// totals were committed and only that follower is missing, so it is put in
// place, if it holds what a commit writes (for the marker: a calendar date
// and CR LF; for the roll-up record: its end line with the check of its
// bytes; anything else goes, and the file in place stays). quorvel.tmp
// still there means nothing was committed, and every work file goes.
//
// The door history (door_history.h) costs a roll-up no forced write of its
// own. The roll-up's lines of it ride in the roll-up record, with their
// offset (the history's length when they were made), so they are on the
// disk once the record is. After the commit they are written into
// quorvel.dhy at their offset, not forced: until the next roll-up the
// record holds their only copy sure to be on the disk. So:
//  - every recovery (each run of quorvel and qvstat, under the directory's
//    lock, before the history is read or judged) writes the record's lines
//    where the history misses them or holds them cut short;
//  - the next roll-up, before its commit replaces the record, does the same
//    and then forces quorvel.dhy to the disk (a night later the system has
//    long written it, so this finds little to do), and only then takes the
//    history's length as its own lines' offset.
// The record's lines stand at their offset once, however often they are put
// in place, so a roll-up that is interrupted, recovered or repeated records
// its day exactly once. The read-in's work file quorvel.dhw (door_history.h)
// is finished after the record's lines, its lines going after them.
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
  // The roll-up record's bytes, with the roll-up's lines of the history.
  std::optional<std::string> rollup;
};

// Replaces quorvel.dax with bytes.totals and then each follower that is
// set, by the order above; then writes the record's history lines.
Status CommitTotals(DosFs& fs, const CommitBytes& bytes);

// What a roll-up does before it makes its own history lines: puts those of
// the record in place, where missing, and forces the history to the disk.
Status ForceRecordedHistory(DosFs& fs);

// CommitTotals with the day marker moved to today's date text and a
// roll-up record that holds no log: a first run's.
Status CommitTotalsAndMarker(DosFs& fs, const std::string& totals_bytes,
                             const std::string& today);

// Finishes or discards what a stopped run left, by the rule above, and puts
// the record's history lines in place where missing.
Status RecoverInterruptedCommit(DosFs& fs);

}  // namespace quorvel

#endif  // STATS_TOTALS_COMMIT_H_
