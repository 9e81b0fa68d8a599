// The door list quorvel.lst: one door per line, door key, "*", display name.
// The first "*" separates the two; spaces around either part do not count.
// A line without "*" is no door. At most 50 doors are loaded.
#ifndef STATS_DOOR_LIST_H_
#define STATS_DOOR_LIST_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_fs.h"
#include "platform/screen.h"
#include "platform/status.h"

namespace quorvel {

constexpr size_t kMaxDoors = 50;
constexpr size_t kMaxKeyLength = 19;  // what a totals record can hold

// The text before the first "*", trimmed; "" when the line has none.
std::string DoorKey(std::string_view line);
// The text after the first "*", trimmed; "" when the line has none.
std::string DisplayName(std::string_view line);
bool IsDoorLine(std::string_view line);

struct DoorList {
  std::vector<std::string> lines;  // door i is lines[i - 1], untrimmed
  std::vector<int> line_numbers;   // door i's line of the file at i - 1
  std::vector<std::string> Keys() const;
};

// Loads quorvel.lst from the current directory: writes "■ doors list",
// then loads the first 50 doors. Blank lines are passed over silently, other
// lines without "*" with a warning on the screen. A warning line also names
// each door whose key is empty, the doors whose keys match the same log
// lines, and the doors past the 50th; they are loaded (or left out) as
// before. A door key over 19 bytes is refused with the run's fatal line.
//
// A line holding a line feed without a carriage return means the list was
// saved with other line ends than CR LF: read by the text-line rule it would
// be one door holding the rest of the list, and the reconciliation would drop
// the totals of every other door. The loading stops at the first such line
// and sets *refusal to the fatal line that names it; the run ends there,
// having changed nothing.
Status LoadDoorList(DosFs& fs, Screen& screen, DoorList* doors,
                    std::string* refusal);

}  // namespace quorvel

#endif  // STATS_DOOR_LIST_H_
