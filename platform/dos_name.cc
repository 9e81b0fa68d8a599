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

// Text of nothing but spaces comes back empty. Otherwise the result is a view into the caller's
// bytes, valid only as long as they are.
std::string_view WithoutTrailingSpaces(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? "" : text.substr(0, end + 1);
}

}  // namespace

std::string DosComponent(std::string_view part) {
  size_t dot = part.find('.');
  if (dot == std::string_view::npos)
    return std::string(WithoutTrailingSpaces(part));
  std::string name(WithoutTrailingSpaces(part.substr(0, dot)));
  // Only spaces at the very end go: "A.B .C " has the extension "B .C".
  std::string_view extension = WithoutTrailingSpaces(part.substr(dot + 1));
  if (name.empty() && extension.find_first_not_of('.') == std::string::npos)
    return std::string(part.substr(0, dot + 1 + extension.size()));
  name += '.';
  name += extension;
  return name;
}

DosName ParseDosName(std::string_view rest) {
  DosName name;
  if (rest.size() >= 2 && rest[1] == ':' && IsAsciiLetter(rest[0])) {
    name.drive = UpperAscii(rest[0]);
    rest.remove_prefix(2);
  }
  // Tested after the drive is cut off, so "C:\TG" is rooted and "C:logs" is not.
  name.rooted = !rest.empty() && IsSeparator(rest[0]);
  std::string part;
  // Emptiness is judged after trimming, so a component of spaces alone is dropped like a doubled
  // separator.
  auto take = [&name, &part] {
    std::string component = DosComponent(part);
    if (!component.empty()) name.parts.push_back(std::move(component));
    part.clear();
  };
  for (char c : rest) {
    if (IsSeparator(c))
      take();
    else
      part += c;
  }
  // No separator need follow the last component; after "LOGS\" the part is empty and adds nothing.
  take();
  return name;
}

bool HasWildcard(std::string_view part) {
  return part.find_first_of("*?") != std::string_view::npos;
}

}  // namespace quorvel
