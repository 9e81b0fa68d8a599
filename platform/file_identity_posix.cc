// File identities on a POSIX host: device and inode number (stat follows
// links, and a bind mount keeps both), and the name with its directory
// made a real path.
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "platform/dos_path.h"
#include "platform/file_identity.h"
#include "platform/host.h"

namespace quorvel {
namespace {

// The real path of an existing path; "" when it cannot be had.
std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string result = real;
  ::free(real);
  return result;
}

// The directory part made real (or at least absolute when it does not
// exist), then the last component as it stands. A last component of "."
// or ".." names a directory, which is made real whole.
std::string ResolvedName(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "."
                    : slash == 0               ? "/"
                                               : path.substr(0, slash);
  std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") {
    std::string real = RealPath(path);
    if (!real.empty()) return real;
  }
  std::string real_dir = RealPath(dir);
  if (real_dir.empty())
    real_dir = dir[0] == '/' ? dir : CurrentDirectoryText() + "/" + dir;
  if (real_dir != "/") real_dir += '/';
  return real_dir + leaf;
}

}  // namespace

FileIdentity IdentifyHostFile(const std::string& dos_name) {
  std::string path = DosNameToHostPath(dos_name, PathUse::kCreate);
  FileIdentity identity;
  identity.name = ResolvedName(path);
  identity.target_name = std::string(LastComponent(identity.name));
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    identity.directory = S_ISDIR(st.st_mode);
    identity.id = std::to_string(uint64_t(st.st_dev)) + ":" +
                  std::to_string(uint64_t(st.st_ino));
    std::string real = RealPath(path);
    if (!real.empty()) identity.target_name = std::string(LastComponent(real));
  }
  return identity;
}

}  // namespace quorvel
