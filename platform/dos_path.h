// Turns a DOS file name, as the programs hold it, into a host path. Every
// open, delete, rename and directory search goes through here.
#ifndef PLATFORM_DOS_PATH_H_
#define PLATFORM_DOS_PATH_H_

#include <string>

namespace quorvel {

enum class PathUse {
  kExisting,  // the file is to be read or changed
  kCreate,    // the file may be created if no match exists
};

std::string DosNameToHostPath(const std::string& dos_name, PathUse use);

}  // namespace quorvel

#endif  // PLATFORM_DOS_PATH_H_
