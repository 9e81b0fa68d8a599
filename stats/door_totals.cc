// First-run initialisation and reconciliation of the door totals file.
#include "stats/door_totals.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "common/durable_file.h"
#include "common/record_file.h"
#include "common/text.h"
#include "stats/files.h"
#include "stats/kept_totals.h"
#include "stats/messages.h"
#include "stats/totals_commit.h"

namespace quorvel {
namespace {

Status Damaged(int64_t record) {
  return Status::Corrupt(msg::kTotalsDamagedPrefix + std::to_string(record));
}

// Reads records 1 to the record count. A partial last slot that the count
// leaves out is not a record of the file; its bytes (zeros past the end) go
// to *left_out, to be kept. *length is the file's length (0 for a missing
// file).
Status ReadOldRecords(DosFs& fs, int64_t* length,
                      std::vector<TotalsRecord>* records,
                      std::optional<KeptSlot>* left_out) {
  std::unique_ptr<File> file;
  Status opened = fs.Open(files::kTotals, OpenMode::kRead, &file);
  *length = 0;
  if (opened.IsNotFound()) return Status::Ok();
  QV_RETURN_IF_ERROR(opened);
  QV_RETURN_IF_ERROR(file->Length(length));
  int64_t count = RecordCount(*length);
  for (int64_t n = 1; n <= count; ++n) {
    std::string text;
    Status read = ReadRecord(*file, files::kTotals, n, &text);
    if (read.code() == Status::Code::kCorrupt) return Damaged(n);
    QV_RETURN_IF_ERROR(read);
    TotalsRecord record;
    if (!ParseRecordText(text, &record)) return Damaged(n);
    records->push_back(std::move(record));
  }
  if (count * kSlotSize < *length) {
    std::string slot(size_t(kSlotSize), '\0');
    size_t got = 0;
    QV_RETURN_IF_ERROR(
        file->ReadAt(count * kSlotSize, slot.data(), slot.size(), &got));
    *left_out = SlotOfBytes(slot);
  }
  return file->Close();
}

Status FirstRun(DosFs& fs, Screen& screen, const std::vector<std::string>& keys,
                const std::string& today, std::vector<TotalsRecord>* records) {
  screen.WriteLine(msg::kFirstRun);
  for (const std::string& key : keys)
    records->push_back(TotalsRecord{key, 0, 0});
  // The same commit as a roll-up's, so that the same recovery applies: a
  // run stopped before the totals are in place starts over as a first run.
  return CommitTotalsAndMarker(fs, TotalsFileBytes(*records), today);
}

// "GMQ", "GMQ and WORD", "CHESS, GMQ and WORD".
std::string KeysText(const std::vector<std::string>& keys) {
  std::string text;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) text += i + 1 == keys.size() ? " and " : ", ";
    text += keys[i].empty() ? msg::kEmptyKeyName : OneLine(keys[i]);
  }
  return text;
}

// Whether a door key matches no record of the file.
bool AnyKeyUnmatched(const std::vector<TotalsRecord>& old_records,
                     const std::vector<std::string>& keys) {
  return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
    return std::none_of(
        old_records.begin(), old_records.end(),
        [&](const TotalsRecord& r) { return CaseBlindEqual(r.key, key); });
  });
}

// The last record of each dropped key, in file order.
std::vector<KeptSlot> DroppedSlots(const std::vector<TotalsRecord>& old_records,
                                   const std::vector<std::string>& dropped) {
  std::vector<KeptSlot> slots;
  for (const std::string& key : dropped) {
    const TotalsRecord* last = nullptr;
    for (const TotalsRecord& record : old_records) {
      if (CaseBlindEqual(record.key, key)) last = &record;
    }
    slots.push_back(SlotOfRecord(*last));
  }
  return slots;
}

// The slots of quorvel.dab; none when there is no such file. Something
// other than a file under its name is named, with what to do.
Status ReadKeptSlots(DosFs& fs, std::vector<KeptSlot>* kept) {
  EntryKind kind = EntryKind::kMissing;
  QV_RETURN_IF_ERROR(fs.Probe(files::kTotalsBackup, &kind));
  if (kind == EntryKind::kOther)
    return Status::IoError(std::string(files::kTotalsBackup) +
                           msg::kNotAFileSuffix);
  std::optional<std::string> bytes;
  QV_RETURN_IF_ERROR(ReadWholeFile(fs, files::kTotalsBackup, &bytes));
  if (bytes) *kept = KeptSlotsOf(*bytes);
  return Status::Ok();
}

// Adds the dropped records and a left-out slot to quorvel.dab, and says so.
Status KeepDroppedTotals(DosFs& fs, Screen& screen,
                         const std::vector<TotalsRecord>& old_records,
                         const std::vector<std::string>& dropped,
                         const std::optional<KeptSlot>& left_out,
                         std::vector<KeptSlot>* kept) {
  std::vector<KeptSlot> added = DroppedSlots(old_records, dropped);
  if (left_out) added.push_back(*left_out);
  *kept = KeepSlots(*kept, added);
  QV_RETURN_IF_ERROR(ReplaceFile(fs, files::kTotalsBackupWork,
                                 files::kTotalsBackup, KeptFileBytes(*kept)));
  if (!dropped.empty())
    screen.WriteLine(msg::kDroppedPrefix + KeysText(dropped) +
                     msg::kDroppedSuffix);
  if (left_out && left_out->record)
    screen.WriteLine(msg::kLeftOutRecordPrefix +
                     KeysText({left_out->record->key}) +
                     msg::kLeftOutRecordSuffix);
  if (left_out && !left_out->record) screen.WriteLine(msg::kLeftOutBytes);
  return Status::Ok();
}

}  // namespace

std::string TotalsFileBytes(const std::vector<TotalsRecord>& records) {
  std::string bytes;
  for (const TotalsRecord& record : records) {
    // A slot past a short text stays zero, and every slot is whole, so the
    // record count of the file is the number of records.
    std::string slot = SlotBytes(
        record.stored_text.empty() ? RecordText(record) : record.stored_text);
    slot.resize(size_t(kSlotSize), '\0');
    bytes += slot;
  }
  return bytes;
}

std::vector<TotalsRecord> Reconcile(
    const std::vector<TotalsRecord>& old_records,
    const std::vector<std::string>& keys,
    const std::vector<TotalsRecord>& kept) {
  auto last_of = [](const std::vector<TotalsRecord>& records,
                    const std::string& key) {
    const TotalsRecord* found = nullptr;
    for (const TotalsRecord& record : records) {
      if (CaseBlindEqual(record.key, key)) found = &record;
    }
    return found;
  };
  std::vector<TotalsRecord> result;
  for (const std::string& key : keys) {
    const TotalsRecord* found = last_of(old_records, key);
    if (found == nullptr) found = last_of(kept, key);
    if (found != nullptr) {
      result.push_back(*found);
      continue;
    }
    // Doors sharing a key that no record has each got a zero record, and
    // every one of them took the last of those.
    std::string zero_key = key;
    for (const std::string& other : keys) {
      if (CaseBlindEqual(other, key)) zero_key = other;
    }
    result.push_back(TotalsRecord{zero_key, 0, 0});
  }
  return result;
}

std::vector<std::string> DroppedKeys(
    const std::vector<TotalsRecord>& old_records,
    const std::vector<std::string>& keys) {
  std::vector<std::string> dropped;
  for (const TotalsRecord& record : old_records) {
    auto same = [&](const std::string& key) {
      return CaseBlindEqual(record.key, key);
    };
    if (std::any_of(keys.begin(), keys.end(), same)) continue;
    if (std::none_of(dropped.begin(), dropped.end(), same))
      dropped.push_back(record.key);
  }
  return dropped;
}

Status PrepareTotals(DosFs& fs, Screen& screen,
                     const std::vector<std::string>& keys,
                     const std::string& today,
                     std::vector<TotalsRecord>* records) {
  // What a stopped run left is finished or discarded before the totals are
  // read, so they are read as committed.
  QV_RETURN_IF_ERROR(RecoverInterruptedCommit(fs));
  // A kept file that a stopped run began is not the kept file: it goes.
  QV_RETURN_IF_ERROR(DeleteIfPresent(fs, files::kTotalsBackupWork));
  int64_t length = 0;
  std::vector<TotalsRecord> old_records;
  std::optional<KeptSlot> left_out;
  QV_RETURN_IF_ERROR(ReadOldRecords(fs, &length, &old_records, &left_out));
  if (length == 0) return FirstRun(fs, screen, keys, today, records);
  std::vector<std::string> dropped = DroppedKeys(old_records, keys);
  // quorvel.dab is read only when something is to be kept or taken back.
  std::vector<KeptSlot> kept;
  if (!dropped.empty() || left_out || AnyKeyUnmatched(old_records, keys))
    QV_RETURN_IF_ERROR(ReadKeptSlots(fs, &kept));
  if (!dropped.empty() || left_out)
    QV_RETURN_IF_ERROR(
        KeepDroppedTotals(fs, screen, old_records, dropped, left_out, &kept));
  std::vector<TotalsRecord> kept_records = KeptRecords(kept);
  std::vector<std::string> returning =
      ReturningKeys(old_records, kept_records, keys);
  if (!returning.empty())
    screen.WriteLine(msg::kReturningPrefix + KeysText(returning) +
                     msg::kReturningSuffix);
  *records = Reconcile(old_records, keys, kept_records);
  return Status::Ok();
}

Status StoreTotals(DosFs& fs, const std::vector<TotalsRecord>& records) {
  std::string bytes = TotalsFileBytes(records);
  std::optional<std::string> stored;
  QV_RETURN_IF_ERROR(ReadWholeFile(fs, files::kTotals, &stored));
  if (stored == bytes) return Status::Ok();
  return ReplaceFile(fs, files::kTotalsWork, files::kTotals, bytes);
}

}  // namespace quorvel
