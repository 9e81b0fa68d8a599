// The program's command tail, as DOS hands it over.
#ifndef PLATFORM_COMMAND_TAIL_H_
#define PLATFORM_COMMAND_TAIL_H_

#include <string>

namespace quorvel {

// The tail as the host hands it over. On POSIX the shell has split it into
// words, which are joined again (JoinArguments); on Windows it is the raw
// command line after the program name, quotes and spacing untouched.
std::string CommandTail(int argc, const char* const* argv);

// The arguments after the program name joined with single spaces, with the
// leading space DOS puts before them.
std::string JoinArguments(int argc, const char* const* argv);

}  // namespace quorvel

#endif  // PLATFORM_COMMAND_TAIL_H_
