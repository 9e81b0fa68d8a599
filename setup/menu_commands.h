// Menu command extraction: the door commands of one menu file become lines
// of the door list, "KEY * Name", in file order.
#ifndef SETUP_MENU_COMMANDS_H_
#define SETUP_MENU_COMMANDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "platform/dos_fs.h"
#include "platform/status.h"

namespace quorvel {

// Command records are 234 bytes each, from offset 575 to the end of the file.
inline constexpr int64_t kFirstRecordOffset = 575;
inline constexpr size_t kRecordSize = 234;

// The door-list line of one command record, or of a shorter last piece; none
// when it is not a door command (its command type does not begin with "D")
// or when the piece ends before a length byte it needs. A line feed,
// carriage return or 1Ah in the command data or the description, which
// would break the list's line, is written as a space; *mended, when given,
// tells whether one was.
std::optional<std::string> DoorLine(std::string_view record,
                                    bool* mended = nullptr);

// Writes the door-list line of every door command in the menu file; the
// numbers (from 1) of the records whose line was mended so go to
// *mended_records, when given.
Status ExtractDoorCommands(File& menu, TextWriter& door_list,
                           std::vector<int64_t>* mended_records = nullptr);

}  // namespace quorvel

#endif  // SETUP_MENU_COMMANDS_H_
