// The host itself: which kind it is, its environment variables, and the
// current directory's host path. The kind is for the tests, whose few
// host-specific cases say why they are skipped elsewhere.
#ifndef PLATFORM_HOST_H_
#define PLATFORM_HOST_H_

#include <string>

namespace quorvel {

enum class HostKind { kPosix, kWindows };

HostKind ThisHost();

// Sets or removes a variable of this process's environment.
void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

// Makes this process run as the unprivileged user "nobody" from now on, so
// that a test run as the superuser still meets file permissions; false
// where that cannot be done (not the superuser, no such user, or a host
// without the notion). Meant for a child process a test made for it.
bool BecomeUnprivilegedUser();

// The current directory's host path: on POSIX its bytes as they are (the
// path the platform layer resolves names against), on Windows code page 437
// bytes for a message (a character the code page lacks becomes "?"); ""
// when the host cannot tell.
std::string CurrentDirectoryText();

}  // namespace quorvel

#endif  // PLATFORM_HOST_H_
