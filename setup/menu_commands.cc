// Reading command records from a menu file and picking out the doors.
#include "setup/menu_commands.h"

#include <vector>

namespace quorvel {
namespace {

constexpr size_t kDescription = 0;    // its length byte
constexpr size_t kCommandType = 179;  // its length byte
constexpr char kDoorType = 'D';       // upper case only

// A line feed, carriage return or end-of-file byte would end or break the
// list's line: each becomes a space.
std::string Mended(std::string text, bool* mended) {
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\x1A') {
      c = ' ';
      *mended = true;
    }
  }
  return text;
}

}  // namespace

std::optional<std::string> DoorLine(std::string_view record, bool* mended) {
  bool changed = false;
  if (record.size() <= kCommandType) return std::nullopt;
  std::string type = ReadLengthPrefixed(record, kCommandType);
  if (type.empty() || type[0] != kDoorType) return std::nullopt;
  // The command data follows the command type wherever that ends.
  size_t data_at =
      kCommandType + 1 + static_cast<unsigned char>(record[kCommandType]);
  bool short_piece = record.size() < kRecordSize;
  if (short_piece && data_at >= record.size()) return std::nullopt;
  std::string data = Mended(ReadLengthPrefixed(record, data_at), &changed);
  std::string description =
      Mended(ReadLengthPrefixed(record, kDescription), &changed);
  if (mended != nullptr) *mended = changed;
  return Trim(data) + " * " + Trim(description);
}

Status ExtractDoorCommands(File& menu, TextWriter& door_list,
                           std::vector<int64_t>* mended_records) {
  int64_t length = 0;
  QV_RETURN_IF_ERROR(menu.Length(&length));
  std::vector<char> record(kRecordSize);
  int64_t number = 0;
  for (int64_t offset = kFirstRecordOffset; offset < length;) {
    size_t got = 0;
    QV_RETURN_IF_ERROR(menu.ReadAt(offset, record.data(), record.size(), &got));
    if (got == 0) break;  // the file got shorter while we read it
    ++number;
    bool mended = false;
    if (auto line = DoorLine(std::string_view(record.data(), got), &mended)) {
      door_list.WriteLine(*line);
      if (mended && mended_records != nullptr)
        mended_records->push_back(number);
    }
    offset += int64_t(got);
  }
  return Status::Ok();
}

}  // namespace quorvel
