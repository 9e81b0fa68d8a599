// A POSIX host.
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/host.h"

namespace quorvel {

// Answers for the host through C library calls: its kind, the environment, the user the process
// runs as and the current directory.
HostKind ThisHost() { return HostKind::kPosix; }

void SetEnvironment(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnvironment(const std::string& name) { ::unsetenv(name.c_str()); }

bool BecomeUnprivilegedUser() {
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid == 0) return false;
  uid_t uid = nobody->pw_uid;
  gid_t gid = nobody->pw_gid;
  // The user id goes last: once it is given up, the process may no longer change its groups.
  if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
    return false;
  return ::geteuid() == uid;
}

// Host names are bytes here, shown as they are.
std::string CurrentDirectoryText() {
  std::vector<char> buf(PATH_MAX);
  // ERANGE means the path did not fit, so the buffer doubles and the call is repeated.
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return "";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

}  // namespace quorvel
