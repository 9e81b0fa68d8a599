// Turns a DOS file name, as the programs hold it, into a host path. Every
// open, delete, rename and directory search goes through here.
//
// A BBS kept by a DOS emulator lies in a host directory with upper-case file
// names, while the programs ask for "sysop.log" and config.tg holds paths such
// as C:\TG\LOGS\. So:
//  - "\" separates like "/"; empty components ("\\") are skipped. Trailing
//    spaces of a component's name and of its extension do not count, as in
//    DOS (dos_name.h): "LOGON.MSG " is LOGON.MSG.
//  - "X:" names a drive. Its root is the directory in QUORVEL_DRIVE_X (X upper
//    case; an empty value counts as unset). Without it, the root is the
//    deepest ancestor of the current directory (itself included) under which
//    the rest of the name exists; for kCreate, failing that, the deepest one
//    under which the name's directory exists. "X:" alone or "X:\" therefore
//    stands for the current directory when no variable maps X.
//  - A rooted name without a drive ("\TG\LOGS\") lies on the current drive:
//    the mapped drive whose directory holds the current directory (the
//    deepest such), else found by the ancestor rule as above. A host
//    absolute path thus still works: "/" is the last ancestor tried.
//  - "X:name" (no separator after the colon) is relative to the current
//    directory when that lies on drive X (or X is not mapped), otherwise to
//    the root of X: a DOS drive's current directory starts at its root.
//  - Each component is the exact name when that exists, else its first case
//    variant in byte order (only 'a' to 'z' and 'A' to 'Z' fold); with no
//    match it stays as given, so a new file is created under the name as
//    given. A last component holding "*" or "?" is a search pattern: it is
//    kept as given and only its directory must exist.
//  - A name found nowhere resolves to a path that does not exist (its
//    directory does not exist either, for kCreate), so the open fails as for
//    any missing file.
//
// On Windows drive letters are the host's own: an unmapped "X:" is used as
// it is, and so is a rooted name when no mapped drive holds the current
// directory (there are no ancestors to search). Mapped drives, rooted names
// and "X:name" follow the rules above. The file system folds case itself,
// so components are kept as given. Host paths are UTF-8 there, with the
// name's code page 437 bytes turned into their characters.
#ifndef PLATFORM_DOS_PATH_H_
#define PLATFORM_DOS_PATH_H_

#include <string>

#include "platform/dos_fs.h"

namespace quorvel {

enum class PathUse {
  kExisting,  // the file is to be read or changed
  kCreate,    // the file may be created if no match exists
};

std::string DosNameToHostPath(const std::string& dos_name, PathUse use);

// Why the latest DosNameToHostPath of this thread could not read a
// directory it searched for a case variant (too many open files, an I/O
// error), as the host words it; empty when nothing stood in the way. A
// directory that is missing or closed to the user is no failure: it holds
// no match. A name that then looks missing may exist after all.
std::string LastPathSearchFailure();

// How an open in `mode` looks a name up: only the modes that may create a
// file may resolve to one that does not exist yet.
PathUse PathUseFor(OpenMode mode);

}  // namespace quorvel

#endif  // PLATFORM_DOS_PATH_H_
