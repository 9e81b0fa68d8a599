// On POSIX the shell has split the tail into words; they are joined again.
#include "platform/command_tail.h"

namespace quorvel {

std::string CommandTail(int argc, const char* const* argv) {
  return JoinArguments(argc, argv);
}

}  // namespace quorvel
