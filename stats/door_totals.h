// The door totals file quorvel.dax: one 30-byte record slot per door, in
// door-list order, holding the door's cumulative uses and minutes.
//
// A first run (no file, or an empty one) writes the day marker and a zero
// record per door. Every later run reconciles the file with the door list:
// record k becomes the last record whose key equals door k's key (case-blind,
// a-z); when none does, the last kept record of that key, or else door k's
// zero record; records of doors no longer listed are dropped. Each change
// replaces the whole file in one rename.
//
// Before the records of doors no longer listed are dropped, they are added
// to the kept totals file quorvel.dab (kept_totals.h), and one warning line
// names their keys; a door that no record of the file has takes its kept
// record back, and one line names those doors. The kept file is replaced
// by the preparation, before the reconciled records are stored by anyone; a
// run that drops nothing leaves it alone.
#ifndef STATS_DOOR_TOTALS_H_
#define STATS_DOOR_TOTALS_H_

#include <string>
#include <vector>

#include "platform/dos_fs.h"
#include "platform/screen.h"
#include "platform/status.h"
#include "stats/totals_record.h"

namespace quorvel {

// The records for the doors, record k for door k. keys are the loaded
// doors' keys, in list order; today is today's date text. A first run
// writes them with the day marker; a later run reads and reconciles (and
// keeps the copy above when records are dropped), and the reconciled
// records are written by StoreTotals, or by the roll-up of a new day, whose
// file replaces the old one in a single step.
Status PrepareTotals(DosFs& fs, Screen& screen,
                     const std::vector<std::string>& keys,
                     const std::string& today,
                     std::vector<TotalsRecord>* records);

// Replaces the totals file with these records unless it holds exactly them.
Status StoreTotals(DosFs& fs, const std::vector<TotalsRecord>& records);

// The file bytes of a list of records.
std::string TotalsFileBytes(const std::vector<TotalsRecord>& records);

// The door totals that reconciliation gives, from the file's old records in
// file order; a door with no old record takes the last kept record of its
// key, if any. Pure; exposed for tests.
std::vector<TotalsRecord> Reconcile(
    const std::vector<TotalsRecord>& old_records,
    const std::vector<std::string>& keys,
    const std::vector<TotalsRecord>& kept = {});

// The keys of the old records that reconciliation drops: those that match
// no door key (case-blind, a-z), in file order, each key once, spelt as its
// first record has it. The earlier records of a key that a door still has
// are not counted, though only the last one is kept: two doors with one key
// (which the door list warns about) store a record each on every roll-up,
// so counting them would replace the copy every day with one that holds
// nothing dropped. Pure; exposed for tests.
std::vector<std::string> DroppedKeys(
    const std::vector<TotalsRecord>& old_records,
    const std::vector<std::string>& keys);

}  // namespace quorvel

#endif  // STATS_DOOR_TOTALS_H_
