// The kept totals file quorvel.dab: the records of the doors a run dropped,
// in the 30-byte slots of quorvel.dax, so that a door whose key comes back
// into the list gets its totals back.
//
// A run that drops records adds the last record of each dropped key, and
// the record of a partial last slot that the record count of quorvel.dax
// leaves out; a key kept again replaces its earlier record. The file is
// replaced whole, through its work file quorvel.dbw, before the totals that
// drop the records are stored.
//
// A listed key that quorvel.dax has no record of takes the last kept record
// of that key (case-blind, a-z) instead of a zero record. The kept record
// stays until that key is dropped again: the key is then in quorvel.dax, so
// it is never taken back twice, and a run stopped before its totals were
// stored takes back the same record again. Slots that hold no record (an
// older copy's stray bytes) are carried along untouched and never taken.
#ifndef STATS_KEPT_TOTALS_H_
#define STATS_KEPT_TOTALS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/totals_record.h"

namespace quorvel {

// One slot of the kept file: its 30 bytes, and the record they hold.
struct KeptSlot {
  std::string bytes;
  std::optional<TotalsRecord> record;
};

// The slot of a record, or of the bytes of a partial slot (padded with
// zeros), with the record they hold when they hold one.
KeptSlot SlotOfRecord(const TotalsRecord& record);
KeptSlot SlotOfBytes(std::string_view bytes);

// The slots of the kept file's bytes; a partial last slot is padded with
// zeros.
std::vector<KeptSlot> KeptSlotsOf(std::string_view file_bytes);

std::string KeptFileBytes(const std::vector<KeptSlot>& slots);

// kept with each added slot in place of the earlier slots of its key
// (case-blind), added at the end in their order.
std::vector<KeptSlot> KeepSlots(const std::vector<KeptSlot>& kept,
                                const std::vector<KeptSlot>& added);

// The records among the slots, in file order.
std::vector<TotalsRecord> KeptRecords(const std::vector<KeptSlot>& slots);

// The listed keys that no old record has and a kept record has, each once,
// spelt as the kept record has it: the doors whose totals come back.
std::vector<std::string> ReturningKeys(
    const std::vector<TotalsRecord>& old_records,
    const std::vector<TotalsRecord>& kept,
    const std::vector<std::string>& keys);

}  // namespace quorvel

#endif  // STATS_KEPT_TOTALS_H_
