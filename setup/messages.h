// Every fixed text the set-up program shows, in one place. Bytes are code
// page 437: "\xFE" is the square bullet, "\xE1" the sharp s.
#ifndef SETUP_MESSAGES_H_
#define SETUP_MESSAGES_H_

namespace quorvel::setup_msg {

inline constexpr char kBanner[] =
    "Qvset .098.\xE1"
    "eta   Fast-Setup for Quorvel Statistics";
inline constexpr char kCredit[] = "by the Quorvel team";
inline constexpr char kSyntax1[] = "syntax: QVSET";
inline constexpr char kSyntax2[] =
    "    run it in the BBS's main directory, where config.tg lies";
inline constexpr char kFiringUp[] = "\xFE firing up";
inline constexpr char kConfigEmpty[] = "qvset! : config.tg 0 length, abort";
inline constexpr char kConfigShort[] = "qvset! : config.tg is too short, abort";
// The line before kConfigEmpty when config.tg is missing (not empty).
inline constexpr char kNoConfigPrefix[] = "\xFE no config.tg in ";
inline constexpr char kNoConfigSuffix[] =
    ": run qvset in the BBS's main directory, the one that holds config.tg";
inline constexpr char kCurrentDirectory[] = "the current directory";
inline constexpr char kFailurePrefix[] = "qvset! : ";
inline constexpr char kOutOfMemory[] = "qvset! : out of memory, abort";
inline constexpr char kWaitingForLock[] =
    "\xFE waiting for another run in this BBS directory to end";
inline constexpr char kLockTimeoutPrefix[] =
    "qvset! : another run held this BBS directory for ";
inline constexpr char kForeignListLink[] =
    "qvset! : quorvel.lst is or passes through a symbolic link that another "
    "user owns, and a run as root follows none, abort";
inline constexpr char kCreating[] = "\xFE creating new quorvel.lst";
inline constexpr char kToBeScanned[] = "menu files to be scanned";
inline constexpr char kScanning[] = "\xFE scanning for door commands in menu ";
inline constexpr char kWarningPrefix[] = "\xFE warning: ";
inline constexpr char kSkipped[] = ", skipped";
// "■ warning: MAIN.MNU record 3 holds a line feed, carriage return or 1Ah
// in its command data or description; each is written as a space".
inline constexpr char kMendedRecord[] = " record ";
inline constexpr char kMendedSuffix[] =
    " holds a line feed, carriage return or 1Ah in its command data or "
    "description; each is written as a space";
inline constexpr char kLeftOutSuffix[] =
    " more menu files left out, only the first 100 are scanned";
// A listing that finds no menu file: where it looked, after the warning
// prefix.
inline constexpr char kNoMenuPrefix[] = "no menu file (*.MNU) found in ";
inline constexpr char kNoMenuCurrentDirectory[] = "the current directory";
inline constexpr char kNoMenuSuffix[] =
    "; check the menu directory in config.tg and the drive mapping";
inline constexpr char kKeptBackup[] =
    "\xFE the replaced quorvel.lst is kept as quorvel.bak";
inline constexpr char kDone[] = "\xFE done";
inline constexpr char kRule[] = " ---";
inline constexpr char kRemember1[] =
    " remember to edit quorvel.lst, the file created by this program is";
inline constexpr char kRemember2[] = " presented in a raw format";

}  // namespace quorvel::setup_msg

#endif  // SETUP_MESSAGES_H_
