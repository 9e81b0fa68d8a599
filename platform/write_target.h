// The host's side of DosFs::OpenTarget: the place a file is to be written,
// found once and held open (dos_fs.h, WriteTarget).
#ifndef PLATFORM_WRITE_TARGET_H_
#define PLATFORM_WRITE_TARGET_H_

#include <memory>
#include <string>

#include "platform/dos_fs.h"

namespace quorvel {

// The target of a DOS name on the host's files, resolved as for creating
// it. A directory on the way that does not exist, or cannot be opened,
// still gives a target: its facts name no directory, and Replace fails as
// the open did.
std::unique_ptr<WriteTarget> OpenHostTarget(const std::string& dos_name);

// The identity of the current directory in TargetFacts terms.
std::string HostCurrentDirectoryId();

// Whether this process runs as root and reaching the DOS name follows a
// symbolic link that another user owns.
bool HostThroughForeignLink(const std::string& dos_name);

}  // namespace quorvel

#endif  // PLATFORM_WRITE_TARGET_H_
