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

void Warn(Screen& screen, const std::string& text) {
  screen.WriteLine(msg::kWarningPrefix + text);
}

std::string LineText(int line_number) {
  return "line " + std::to_string(line_number) + msg::kOfList;
}

// "lines 2 and 5", "lines 2, 3 and 5".
std::string LinesText(const std::vector<int>& numbers) {
  std::string text = "lines ";
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[i]);
  }
  return text + msg::kOfList;
}

// Whether two keys match some log line together: one is the other, or
// holds it, case-blind.
bool KeysOverlap(std::string_view a, std::string_view b) {
  return CaseBlindFind(a, b) != 0 || CaseBlindFind(b, a) != 0;
}

// Loads the doors and says where the list will not count as its operator
// meant: the counting itself stays as the rules have it.
class ListLoader {
 public:
  ListLoader(Screen& screen, DoorList* doors)
      : screen_(screen), doors_(doors) {}

  // Takes the next line of the file; a door key too long for a totals
  // record ends the loading, and so does a line feed without a carriage
  // return, which sets the refusal.
  Status Take(std::string line);
  const std::string& refusal() const { return refusal_; }
  // The doors past the 50th, once the file has ended.
  void Finish();

 private:
  void CheckKey(const std::string& key);

  Screen& screen_;
  DoorList* doors_;
  int line_number_ = 0;
  std::vector<int> door_lines_;  // the line number of each loaded door
  int past_fifty_ = 0;
  int first_past_fifty_ = 0;
  std::string refusal_;
};

Status ListLoader::Take(std::string line) {
  ++line_number_;
  if (line.find('\n') != std::string::npos) {
    refusal_ =
        msg::kLineFeedPrefix + LineText(line_number_) + msg::kLineFeedSuffix;
    return Status::Ok();
  }
  if (!IsDoorLine(line)) {
    if (!Trim(line).empty())
      Warn(screen_, LineText(line_number_) + msg::kNoStar);
    return Status::Ok();
  }
  if (doors_->lines.size() == kMaxDoors) {
    if (past_fifty_++ == 0) first_past_fifty_ = line_number_;
    return Status::Ok();
  }
  std::string key = DoorKey(line);
  if (key.size() > kMaxKeyLength) return KeyTooLong(line_number_);
  CheckKey(key);
  door_lines_.push_back(line_number_);
  doors_->line_numbers.push_back(line_number_);
  doors_->lines.push_back(std::move(line));
  return Status::Ok();
}

void ListLoader::CheckKey(const std::string& key) {
  if (key.empty()) {
    Warn(screen_, LineText(line_number_) + msg::kEmptyKey);
    return;
  }
  std::vector<int> shared;
  for (size_t i = 0; i < doors_->lines.size(); ++i) {
    std::string earlier = DoorKey(doors_->lines[i]);
    if (!earlier.empty() && KeysOverlap(earlier, key))
      shared.push_back(door_lines_[i]);
  }
  if (shared.empty()) return;
  shared.push_back(line_number_);
  Warn(screen_, LinesText(shared) + msg::kSharedKeys);
}

void ListLoader::Finish() {
  if (past_fifty_ == 0) return;
  Warn(screen_, std::to_string(past_fifty_) +
                    (past_fifty_ == 1 ? " door" : " doors") +
                    msg::kPastFiftyMiddle + std::to_string(first_past_fifty_) +
                    msg::kPastFiftySuffix);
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

Status LoadDoorList(DosFs& fs, Screen& screen, DoorList* doors,
                    std::string* refusal) {
  std::unique_ptr<File> file;
  QV_RETURN_IF_ERROR(fs.Open(files::kDoorList, OpenMode::kRead, &file));
  screen.WriteLine(msg::kDoorsList);
  TextReader reader(file.get(), files::kDoorList);
  ListLoader loader(screen, doors);
  // The lines past the 50th door are read only to count them for a warning.
  while (!reader.AtEnd() && loader.refusal().empty())
    QV_RETURN_IF_ERROR(loader.Take(reader.ReadLine()));
  QV_RETURN_IF_ERROR(reader.status());
  *refusal = loader.refusal();
  if (refusal->empty()) loader.Finish();
  return file->Close();
}

}  // namespace quorvel
