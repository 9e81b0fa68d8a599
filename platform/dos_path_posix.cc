// DOS names to host paths on a POSIX host: drive letters through
// QUORVEL_DRIVE_X or the ancestors of the current directory, and file names
// matched case-blind (see dos_path.h for the rules).
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_name.h"
#include "platform/dos_path.h"
#include "platform/host.h"

namespace quorvel {
namespace {

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// "" stands for the current directory, so relative names stay relative.
std::string Join(const std::string& base, const std::string& part) {
  if (base.empty()) return part;
  if (base.back() == '/') return base + part;
  return base + "/" + part;
}

bool Present(const std::string& path) {
  struct stat st;
  return ::lstat(path.empty() ? "." : path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

// Why the latest DosNameToHostPath of this thread could not read a
// directory it searched; empty when it read every one. A directory that is
// missing, or closed to this user, holds no match as on DOS.
thread_local std::string search_failure;

void NoteSearchFailure(int err) {
  if (err == ENOENT || err == ENOTDIR || err == EACCES || err == EPERM) return;
  if (search_failure.empty()) search_failure = std::strerror(err);
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The entry of `dir` that stands for `part`: the exact name, else the first
// case variant in byte order.
std::optional<std::string> MatchEntry(const std::string& dir,
                                      const std::string& part) {
  if (Present(Join(dir, part))) return part;
  std::unique_ptr<DIR, DirCloser> stream(
      ::opendir(dir.empty() ? "." : dir.c_str()));
  if (!stream) {
    NoteSearchFailure(errno);
    return std::nullopt;
  }
  std::optional<std::string> best;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream.get());
    if (entry == nullptr) break;
    std::string_view found = entry->d_name;
    if (SameIgnoringCase(found, part) && (!best || found < *best))
      best = std::string(found);
  }
  if (errno != 0) NoteSearchFailure(errno);
  return best;
}

// A name walked down from a base directory, component by component.
struct Walk {
  std::string path;    // the host path: matched components, then the rest
  std::string parent;  // the same without its last component
  size_t matched = 0;  // leading components that exist
};

Walk WalkUnder(const std::string& base, const std::vector<std::string>& parts) {
  Walk walk{base, base, 0};
  for (size_t i = 0; i < parts.size(); ++i) {
    // Below the first component that is missing nothing can match.
    std::optional<std::string> entry;
    if (walk.matched == i) entry = MatchEntry(walk.path, parts[i]);
    walk.parent = walk.path;
    walk.path = Join(walk.path, entry.value_or(parts[i]));
    if (entry) ++walk.matched;
  }
  return walk;
}

// Whether the walk found the whole name (or, when only its directory is
// wanted, the directory); a search pattern never exists as a file.
bool Found(const Walk& walk, const std::vector<std::string>& parts,
           bool directory_only) {
  if (!directory_only) return walk.matched == parts.size();
  return walk.matched + 1 >= parts.size() && IsDirectory(walk.parent);
}

std::string ParentOf(const std::string& dir) {
  size_t slash = dir.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

// The deepest ancestor of the current directory under which the walk finds
// the name.
std::optional<std::string> UnderAncestor(const std::vector<std::string>& parts,
                                         bool directory_only) {
  std::string root = CurrentDirectoryText();
  if (root.empty() || root[0] != '/') return std::nullopt;
  for (;;) {
    Walk walk = WalkUnder(root, parts);
    if (Found(walk, parts, directory_only)) return walk.path;
    if (root == "/") return std::nullopt;
    root = ParentOf(root);
  }
}

std::string FromAncestors(const std::vector<std::string>& parts, bool create) {
  if (auto path = UnderAncestor(parts, false)) return *path;
  if (create) {
    if (auto path = UnderAncestor(parts, true)) return *path;
  }
  // Found nowhere: under the current directory it does not exist either.
  return WalkUnder("", parts).path;
}

std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string result = real;
  ::free(real);
  return result;
}

bool HoldsCurrentDirectory(const std::string& root) {
  std::string real = RealPath(root);
  std::string cwd = CurrentDirectoryText();
  if (real.empty() || cwd.compare(0, real.size(), real) != 0) return false;
  return cwd.size() == real.size() || real == "/" || cwd[real.size()] == '/';
}

// The mapped drive whose directory holds the current directory, the deepest
// one when several do; 0 when none does.
char CurrentDrive() {
  char drive = 0;
  size_t depth = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string root = DriveVariable(letter);
    if (root.empty() || !HoldsCurrentDirectory(root)) continue;
    size_t length = RealPath(root).size();
    if (drive != 0 && length <= depth) continue;
    drive = letter;
    depth = length;
  }
  return drive;
}

std::string Resolve(DosName name, PathUse use) {
  bool create = use == PathUse::kCreate ||
                (!name.parts.empty() && HasWildcard(name.parts.back()));
  if (name.rooted && name.drive == 0) name.drive = CurrentDrive();
  std::string root = name.drive == 0 ? "" : DriveVariable(name.drive);
  if (name.rooted) {
    if (root.empty()) return FromAncestors(name.parts, create);
    return WalkUnder(root, name.parts).path;
  }
  // A relative name, or "X:name" while the current directory lies on X.
  if (root.empty() || HoldsCurrentDirectory(root)) root = "";
  return WalkUnder(root, name.parts).path;
}

}  // namespace

std::string DriveVariable(char drive) {
  std::string variable = std::string("QUORVEL_DRIVE_") + drive;
  const char* value = ::getenv(variable.c_str());
  return value == nullptr ? "" : value;
}

std::string LastPathSearchFailure() { return search_failure; }

std::string DosNameToHostPath(const std::string& dos_name, PathUse use) {
  search_failure.clear();
  // "X:" alone, like "", stands for the current directory; the host spells
  // it ".", since an empty path names nothing.
  std::string path = Resolve(ParseDosName(dos_name), use);
  return path.empty() ? "." : path;
}

}  // namespace quorvel
