// Menu command extraction: the door commands of one menu file become lines
// of the door list, "KEY * Name", in file order.
#ifndef SETUP_MENU_COMMANDS_H_
#define SETUP_MENU_COMMANDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "common/text.h"
#include "platform/dos_fs.h"

namespace quorvel {

// Command records are 234 bytes each, from offset 575 to the end of the file.
inline constexpr int64_t kFirstRecordOffset = 575;
inline constexpr size_t kRecordSize = 234;

// The door-list line of one command record, or of a shorter last piece; none
// when it is not a door command (its command type does not begin with "D")
// or when the piece ends before a length byte it needs.
std::optional<std::string> DoorLine(std::string_view record);

// Writes the door-list line of every door command in the menu file.
Status ExtractDoorCommands(File& menu, TextWriter& door_list);

}  // namespace quorvel

#endif  // SETUP_MENU_COMMANDS_H_
