// Record slots: read, written and counted.
#include "common/record_file.h"

#include "common/numbers.h"

namespace quorvel {

// Maps record numbers to byte offsets and texts to length-prefixed slots, on a File that the
// caller opens and closes. Numbers start at 1, so record 2 lies at byte 30.
int64_t RecordCount(int64_t file_length) {
  return DivideRoundHalfEven(file_length, kSlotSize);
}

Status ReadRecord(File& file, const std::string& name, int64_t n,
                  std::string* text) {
  // Zero-filled beforehand, so that bytes a short read does not deliver count as zero, the length
  // word included.
  std::string slot(kSlotSize, '\0');
  size_t got = 0;
  QV_RETURN_IF_ERROR(
      file.ReadAt((n - 1) * kSlotSize, slot.data(), slot.size(), &got));
  // What lies beyond the end of the file reads as zero bytes.
  size_t length = static_cast<unsigned char>(slot[0]) |
                  size_t(static_cast<unsigned char>(slot[1])) << 8;
  // Two length bytes and 28 of text fill the slot. A failure leaves *text as it was.
  if (length > kMaxRecordText) {
    return Status::Corrupt(name + " has a length word of " +
                           std::to_string(length) + " in record " +
                           std::to_string(n));
  }
  *text = slot.substr(2, length);
  return Status::Ok();
}

std::string SlotBytes(std::string_view text) {
  std::string bytes;
  bytes += char(text.size() & 0xFF);
  bytes += char((text.size() >> 8) & 0xFF);
  bytes += text;
  return bytes;
}

Status WriteRecord(File& file, int64_t n, std::string_view text) {
  return file.WriteAt((n - 1) * kSlotSize, SlotBytes(text));
}

}  // namespace quorvel
