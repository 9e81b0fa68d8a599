// DOS name rules shared by every host's path body.
#include "platform/dos_name.h"

namespace quorvel {
namespace {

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
  std::string_view extension = WithoutTrailingSpaces(part.substr(dot + 1));
  if (name.empty() && extension.find_first_not_of('.') == std::string::npos)
    return std::string(part.substr(0, dot + 1 + extension.size()));
  name += '.';
  name += extension;
  return name;
}

}  // namespace quorvel
