// The program's command tail, as DOS hands it over.
#ifndef PLATFORM_COMMAND_TAIL_H_
#define PLATFORM_COMMAND_TAIL_H_

#include <string>

namespace quorvel {

// The arguments after the program name joined with single spaces, with the
// leading space DOS puts before them.
std::string CommandTail(int argc, const char* const* argv);

}  // namespace quorvel

#endif  // PLATFORM_COMMAND_TAIL_H_
