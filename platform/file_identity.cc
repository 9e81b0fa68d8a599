// The comparison of file identities; nothing here is host-specific.
#include "platform/file_identity.h"

namespace quorvel {
namespace {

// Decides whether two identities are one file, by host id first and then by resolved name with
// only ASCII letters folded, and cuts the last component off a name.
char Fold(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

}  // namespace

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  // Two empty ids would compare equal, so an empty one proves nothing; differing ids still leave
  // the names to decide.
  if (!a.id.empty() && a.id == b.id) return true;
  return !a.name.empty() && SameIgnoringCase(a.name, b.name);
}

std::string_view LastComponent(std::string_view name) {
  size_t cut = name.find_last_of("/\\");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace quorvel
