// The names of the files in the BBS's main directory that both programs
// must know: the BBS's configuration, the door list and the files qvset
// keeps beside it (quorvel must never write its report over any of them).
#ifndef COMMON_BBS_FILES_H_
#define COMMON_BBS_FILES_H_

namespace quorvel::bbs_files {

inline constexpr char kConfig[] = "config.tg";
inline constexpr char kDoorList[] = "quorvel.lst";
// qvset's: the new list until it is whole, the list it replaced, and that
// backup until it is whole.
inline constexpr char kDoorListWork[] = "quorvel.lsw";
inline constexpr char kDoorListBackup[] = "quorvel.bak";
inline constexpr char kBackupWork[] = "quorvel.bkw";

}  // namespace quorvel::bbs_files

#endif  // COMMON_BBS_FILES_H_
