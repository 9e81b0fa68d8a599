// Which file a name stands for, so that two names can be told to be one
// file: by the host's identity of a file that exists (device and file
// number on POSIX, volume serial number and file index on Windows; links
// followed), so that another spelling, a link, a second mount of the same
// directory or a substituted drive is seen through; and by the name
// resolved, for a file that does not exist yet.
#ifndef PLATFORM_FILE_IDENTITY_H_
#define PLATFORM_FILE_IDENTITY_H_

#include <string>
#include <string_view>

namespace quorvel {

struct FileIdentity {
  bool directory = false;  // a directory stands under the name (links followed)
  // The host's identity of what exists; empty when nothing does, or when
  // the file layer knows no such thing.
  std::string id;
  // The name resolved: the real path of its directory, then its last
  // component as it resolves. Compared case-blind, as DOS names match.
  std::string name;
  // The last component of the file the name leads to, links followed
  // (the name's own last component when nothing exists under it).
  std::string target_name;
};

// Whether two identities are one file: the same host identity, or the same
// resolved name case-blind.
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// The last component of a resolved name ("/" and "\" both separate).
std::string_view LastComponent(std::string_view name);

// The identity of a DOS name on the host's files, resolved as for creating
// it (see dos_path.h).
FileIdentity IdentifyHostFile(const std::string& dos_name);

}  // namespace quorvel

#endif  // PLATFORM_FILE_IDENTITY_H_
