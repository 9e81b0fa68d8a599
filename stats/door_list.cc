// Loading the door list and the two values derived from each line.
#include "stats/door_list.h"

#include <memory>

#include "common/text.h"
#include "stats/files.h"
#include "stats/messages.h"

namespace quorvel {
namespace {

Status KeyTooLong(int line_number) {
  return Status::Corrupt(msg::kKeyTooLongPrefix + std::to_string(line_number) +
                         msg::kKeyTooLongSuffix);
}

void WarnNoStar(Screen& screen, int line_number) {
  screen.WriteLine(msg::kNoStarPrefix + std::to_string(line_number) +
                   msg::kNoStarSuffix);
}

}  // namespace

bool IsDoorLine(std::string_view line) {
  return line.find('*') != std::string_view::npos;
}

std::string DoorKey(std::string_view line) {
  size_t star = line.find('*');
  if (star == std::string_view::npos) return "";
  return Trim(line.substr(0, star));
}

std::string DisplayName(std::string_view line) {
  size_t star = line.find('*');
  if (star == std::string_view::npos) return "";
  return Trim(line.substr(star + 1));
}

std::vector<std::string> DoorList::Keys() const {
  std::vector<std::string> keys;
  for (const std::string& line : lines) keys.push_back(DoorKey(line));
  return keys;
}

Status LoadDoorList(DosFs& fs, Screen& screen, DoorList* doors) {
  std::unique_ptr<File> file;
  QV_RETURN_IF_ERROR(fs.Open(files::kDoorList, OpenMode::kRead, &file));
  screen.WriteLine(msg::kDoorsList);
  TextReader reader(file.get(), files::kDoorList);
  int line_number = 0;
  while (doors->lines.size() < kMaxDoors && !reader.AtEnd()) {
    std::string line = reader.ReadLine();
    ++line_number;
    if (!IsDoorLine(line)) {
      if (!Trim(line).empty()) WarnNoStar(screen, line_number);
      continue;
    }
    if (DoorKey(line).size() > kMaxKeyLength) return KeyTooLong(line_number);
    doors->lines.push_back(std::move(line));
  }
  QV_RETURN_IF_ERROR(reader.status());
  return file->Close();
}

}  // namespace quorvel
