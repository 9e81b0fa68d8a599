// A DOS file name taken apart: its drive, whether it starts at the root,
// and its components. Shared by the host bodies of DosNameToHostPath.
#ifndef PLATFORM_DOS_NAME_H_
#define PLATFORM_DOS_NAME_H_

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

struct DosName {
  char drive = 0;       // upper-case letter, 0 when the name gives none
  bool rooted = false;  // starts at the root of its drive
  std::vector<std::string> parts;
};

// "\" and "/" both separate; empty components ("\\") are skipped. Each
// component is taken as DosComponent gives it.
DosName ParseDosName(std::string_view name);

// One component of a DOS name as DOS reads it: trailing spaces of the name
// and of its extension do not count ("LOGON.MSG " and "LOGON .MSG" are
// LOGON.MSG). The extension starts at the first dot; "." and ".." stay.
std::string DosComponent(std::string_view part);

// True when a component holds "*" or "?", making it a search pattern.
bool HasWildcard(std::string_view part);

// The directory mapped to a drive by QUORVEL_DRIVE_X; "" when unset or
// empty. Read by each host body in its own way.
std::string DriveVariable(char drive);

}  // namespace quorvel

#endif  // PLATFORM_DOS_NAME_H_
