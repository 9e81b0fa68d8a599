// Building and reading totals record texts.
#include "stats/totals_record.h"

#include "common/record_file.h"

namespace quorvel {
namespace {

// Going through uint32_t keeps the shifts well defined for a negative value; 300 is written as 2C
// 01 00 00.
void AppendLong(int32_t value, std::string* out) {
  uint32_t bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8)
    *out += char((bits >> shift) & 0xFF);
}

int32_t LongAt(std::string_view text, size_t offset) {
  uint32_t bits = 0;
  // Starts at the highest byte, so each shift makes room for the next lower one. The unsigned char
  // cast stops bytes from 0x80 up from sign-extending over the bits already gathered.
  for (int i = 3; i >= 0; --i)
    bits = bits << 8 | static_cast<unsigned char>(text[offset + size_t(i)]);
  return static_cast<int32_t>(bits);
}

}  // namespace

std::string RecordText(const TotalsRecord& record) {
  std::string text;
  text += char(record.key.size());
  text += record.key;
  AppendLong(record.uses, &text);
  AppendLong(record.minutes, &text);
  if (text.size() < kMaxRecordText)
    text.append(kMaxRecordText - text.size(), ' ');
  return text;
}

std::string ZeroRecordText(std::string_view key) {
  return RecordText(TotalsRecord{std::string(key), 0, 0});
}

bool ParseRecordText(std::string_view text, TotalsRecord* record) {
  if (text.empty()) return false;
  size_t length = static_cast<unsigned char>(text[0]);
  // LongAt checks no bounds, so this comes first; a 3-byte key needs 1 + 3 + 8 = 12 bytes.
  if (text.size() < 1 + length + 8) return false;
  record->key = std::string(text.substr(1, length));
  record->uses = LongAt(text, 1 + length);
  record->minutes = LongAt(text, 5 + length);
  record->stored_text = std::string(text);
  return true;
}

}  // namespace quorvel
