// Every fixed text the statistics pages program shows, in one place. Bytes
// are code page 437: "\xFE" is the square bullet.
#ifndef PAGES_MESSAGES_H_
#define PAGES_MESSAGES_H_

namespace quorvel::pages_msg {

// Holds the program's texts, some of them whole lines and others pieces that the code joins around
// a name, a count or a reason, so the blanks and commas at their ends are part of the wording.
inline constexpr char kBanner[] =
    "Qvstat 1.01 Door Statistics Pages for Quorvel";
inline constexpr char kCredit[] = "by the Quorvel team";
inline constexpr char kSyntax1[] = "syntax: QVSTAT <pagefilename>";
inline constexpr char kSyntax2[] =
    "    writes the web page, and beside it qvhist.csv, qvmonth.csv and "
    "qvtop10.txt";
inline constexpr char kSyntax3[] =
    "    or: QVSTAT --read-in   reads the rotated logs SYSOP.yyyymmdd into "
    "the history";
inline constexpr char kReadingIn[] = "\xFE reading in ";
// Follows a count directly, hence the blank in front; with kReadInHeld, counts of 3 and 2 give "3
// days read into the history, 2 it held already".
inline constexpr char kReadInDone[] = " days read into the history, ";
inline constexpr char kReadInHeld[] = " it held already";
inline constexpr char kNoConfig[] =
    "qvstat! : no config.tg here, or one too short to name the log "
    "directory, abort";
inline constexpr char kReading[] = "\xFE reading the door history";
inline constexpr char kWriting[] = "\xFE writing ";
inline constexpr char kComplete[] = "\xFE complete";
// Opens a failure line: this, the status message, then kAbort.
inline constexpr char kFailurePrefix[] = "qvstat! : ";
inline constexpr char kAbort[] = ", abort";
inline constexpr char kOutOfMemory[] = "qvstat! : out of memory, abort";
inline constexpr char kWaitingForLock[] =
    "\xFE waiting for another run in this BBS directory to end";
// The length of the wait and kAbort complete this line.
inline constexpr char kLockTimeoutPrefix[] =
    "qvstat! : another run held this BBS directory for ";
inline constexpr char kNoHistoryYet[] =
    "\xFE no door history yet (quorvel.dhy): the pages show no day";
inline constexpr char kRefusedPrefix[] = "qvstat! : ";
// Follows the refused name, as kIsDirectorySuffix does, and already ends in the abort that kAbort
// adds elsewhere.
inline constexpr char kRefusedSuffix[] =
    " is a file of the BBS or of quorvel, not written, abort";
inline constexpr char kIsDirectorySuffix[] = " is a directory, abort";

}  // namespace quorvel::pages_msg

#endif  // PAGES_MESSAGES_H_
