// The command tail as a list of words gives it.
#include "platform/command_tail.h"

namespace quorvel {

std::string JoinArguments(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace quorvel
