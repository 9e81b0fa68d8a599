// DOS file names taken apart.
#include "platform/dos_name.h"

namespace quorvel {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

}  // namespace

DosName ParseDosName(std::string_view rest) {
  DosName name;
  if (rest.size() >= 2 && rest[1] == ':' && IsAsciiLetter(rest[0])) {
    name.drive = UpperAscii(rest[0]);
    rest.remove_prefix(2);
  }
  name.rooted = !rest.empty() && IsSeparator(rest[0]);
  std::string part;
  for (char c : rest) {
    if (!IsSeparator(c)) {
      part += c;
    } else if (!part.empty()) {
      name.parts.push_back(std::move(part));
      part.clear();
    }
  }
  if (!part.empty()) name.parts.push_back(std::move(part));
  return name;
}

bool HasWildcard(std::string_view part) {
  return part.find_first_of("*?") != std::string_view::npos;
}

}  // namespace quorvel
