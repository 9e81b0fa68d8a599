// The records of dropped doors, kept and taken back.
#include "stats/kept_totals.h"

#include <algorithm>

#include "common/record_file.h"
#include "common/text.h"

namespace quorvel {
namespace {

// Turns the bytes of the kept file into slots and back, merges newly dropped records into them,
// and picks the listed keys whose totals return. Both ways into a slot end in SlotOfBytes, so a
// slot's record is what its bytes parse to. Key lookups ignore case and let the last record win,
// which is why slot order matters throughout. All of it works on values in memory: reading and
// writing the file is left to the caller.
const TotalsRecord* LastRecordOf(const std::vector<TotalsRecord>& records,
                                 const std::string& key) {
  const TotalsRecord* found = nullptr;
  for (const TotalsRecord& record : records) {
    if (CaseBlindEqual(record.key, key)) found = &record;
  }
  return found;
}

}  // namespace

KeptSlot SlotOfBytes(std::string_view bytes) {
  KeptSlot slot{std::string(bytes.substr(0, size_t(kSlotSize))), {}};
  // Padding comes before the length is read, so even empty input has the two length bytes.
  slot.bytes.resize(size_t(kSlotSize), '\0');
  // The length is stored low byte first: bytes 20 and 1 give 20 + 256 = 276. The unsigned casts
  // keep a byte of 80h or more from turning negative.
  size_t length = static_cast<unsigned char>(slot.bytes[0]) |
                  size_t(static_cast<unsigned char>(slot.bytes[1])) << 8;
  TotalsRecord record;
  // A length over the limit or text that does not parse leaves the record empty, while the bytes
  // stay for rewriting.
  if (length <= kMaxRecordText &&
      ParseRecordText(std::string_view(slot.bytes).substr(2, length), &record))
    slot.record = std::move(record);
  return slot;
}

KeptSlot SlotOfRecord(const TotalsRecord& record) {
  // Text stored with the record goes before newly formatted text.
  std::string bytes = SlotBytes(
      record.stored_text.empty() ? RecordText(record) : record.stored_text);
  return SlotOfBytes(bytes);
}

std::vector<KeptSlot> KeptSlotsOf(std::string_view file_bytes) {
  std::vector<KeptSlot> slots;
  // A file of 65 bytes gives slots at 0, 30 and 60, the last padded from 5 bytes.
  for (size_t at = 0; at < file_bytes.size(); at += size_t(kSlotSize))
    slots.push_back(SlotOfBytes(file_bytes.substr(at, size_t(kSlotSize))));
  return slots;
}

std::string KeptFileBytes(const std::vector<KeptSlot>& slots) {
  std::string bytes;
  for (const KeptSlot& slot : slots) bytes += slot.bytes;
  return bytes;
}

std::vector<KeptSlot> KeepSlots(const std::vector<KeptSlot>& kept,
                                const std::vector<KeptSlot>& added) {
  auto replaced = [&](const KeptSlot& slot) {
    // A slot without a record has no key to match, so it is never replaced.
    return slot.record &&
           std::any_of(
               added.begin(), added.end(), [&](const KeptSlot& new_slot) {
                 return new_slot.record &&
                        CaseBlindEqual(new_slot.record->key, slot.record->key);
               });
  };
  std::vector<KeptSlot> result;
  for (const KeptSlot& slot : kept) {
    if (!replaced(slot)) result.push_back(slot);
  }
  // Two added slots of one key: the later is the last record of the key.
  for (size_t i = 0; i < added.size(); ++i) {
    // Added keys A, B, a leave B, a.
    bool later = added[i].record &&
                 std::any_of(added.begin() + long(i) + 1, added.end(),
                             [&](const KeptSlot& other) {
                               return other.record &&
                                      CaseBlindEqual(other.record->key,
                                                     added[i].record->key);
                             });
    if (!later) result.push_back(added[i]);
  }
  return result;
}

std::vector<TotalsRecord> KeptRecords(const std::vector<KeptSlot>& slots) {
  std::vector<TotalsRecord> records;
  for (const KeptSlot& slot : slots) {
    if (slot.record) records.push_back(*slot.record);
  }
  return records;
}

std::vector<std::string> ReturningKeys(
    const std::vector<TotalsRecord>& old_records,
    const std::vector<TotalsRecord>& kept,
    const std::vector<std::string>& keys) {
  std::vector<std::string> returning;
  for (const std::string& key : keys) {
    const TotalsRecord* record = LastRecordOf(kept, key);
    if (record == nullptr || LastRecordOf(old_records, key) != nullptr)
      continue;
    auto same = [&](const std::string& other) {
      return CaseBlindEqual(other, key);
    };
    // The list may name a key twice, even in different case; the first mention counts.
    if (std::none_of(returning.begin(), returning.end(), same))
      returning.push_back(record->key);
  }
  return returning;
}

}  // namespace quorvel
