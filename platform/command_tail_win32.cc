// On Windows the program gets its command line whole, as DOS would: the
// tail is what follows the program name, quotes and spacing untouched.
#include <windows.h>

#include <string>

#include "platform/command_tail.h"
#include "platform/win32_text.h"

namespace quorvel {
namespace {

// Where the program name ends, by the rule Windows itself uses for it: a
// quoted name runs to the closing quote, any other to the first blank.
size_t AfterProgramName(const std::wstring& line) {
  if (!line.empty() && line[0] == L'"') {
    size_t close = line.find(L'"', 1);
    return close == std::wstring::npos ? line.size() : close + 1;
  }
  size_t blank = line.find_first_of(L" \t");
  return blank == std::wstring::npos ? line.size() : blank;
}

}  // namespace

std::string CommandTail(int, const char* const*) {
  std::wstring line = ::GetCommandLineW();
  std::string tail;
  WideToCp437(line.substr(AfterProgramName(line)), &tail);
  return tail;
}

}  // namespace quorvel
