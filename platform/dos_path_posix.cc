// DOS names to host paths: "\" separates like "/".
#include "platform/dos_path.h"

namespace quorvel {

std::string DosNameToHostPath(const std::string& dos_name, PathUse /*use*/) {
  std::string path = dos_name;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace quorvel
