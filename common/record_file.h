// Files of 30-byte record slots with no header. A slot holds a 16-bit
// little-endian length word and then that many bytes of record text (at
// most 28). Record n (from 1) is the slot at (n - 1) * 30.
#ifndef COMMON_RECORD_FILE_H_
#define COMMON_RECORD_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_fs.h"
#include "platform/status.h"

namespace quorvel {

constexpr int64_t kSlotSize = 30;
constexpr size_t kMaxRecordText = 28;

// The file length divided by 30, rounded half to even (44 bytes count 1
// record, 45 and 75 bytes count 2).
int64_t RecordCount(int64_t file_length);

// Reads record n. Bytes beyond the end of the file read as zero, so a slot
// wholly beyond it gives an empty text. A length word above 28 is Corrupt.
Status ReadRecord(File& file, const std::string& name, int64_t n,
                  std::string* text);

// The slot bytes of a record text: its length word, then the text.
std::string SlotBytes(std::string_view text);

// Writes record n: the length word and the text at the start of its slot.
Status WriteRecord(File& file, int64_t n, std::string_view text);

}  // namespace quorvel

#endif  // COMMON_RECORD_FILE_H_
