// The host itself: which kind it is and its environment variables. For the
// tests, whose few host-specific cases say why they are skipped elsewhere.
#ifndef PLATFORM_HOST_H_
#define PLATFORM_HOST_H_

#include <string>

namespace quorvel {

enum class HostKind { kPosix, kWindows };

HostKind ThisHost();

// Sets or removes a variable of this process's environment.
void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

}  // namespace quorvel

#endif  // PLATFORM_HOST_H_
