// The rules of DOS file names that hold on every host.
#ifndef PLATFORM_DOS_NAME_H_
#define PLATFORM_DOS_NAME_H_

#include <string>
#include <string_view>

namespace quorvel {

// One component of a DOS name as DOS reads it: trailing spaces of the name
// and of its extension do not count ("LOGON.MSG " and "LOGON .MSG" are
// LOGON.MSG). The extension starts at the first dot; "." and ".." stay.
std::string DosComponent(std::string_view part);

}  // namespace quorvel

#endif  // PLATFORM_DOS_NAME_H_
