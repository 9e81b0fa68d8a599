// Every fixed text the statistics program shows, in one place. Bytes are
// code page 437: "\xFE" is the square bullet.
#ifndef STATS_MESSAGES_H_
#define STATS_MESSAGES_H_

namespace quorvel::msg {

inline constexpr char kBanner[] = "Quorvel 1.01 Telegard 3.00+ Door Statistics";
inline constexpr char kCredit[] = "by the Quorvel team";
inline constexpr char kSyntax1[] = "syntax: QUORVEL <outputfilename>";
inline constexpr char kSyntax2[] =
    "    ie. QUORVEL c:\\telegard\\text\\logon.msg";
inline constexpr char kConfigEmpty[] =
    "quorvel !(fatal-02): config.tg is 0 length";
inline constexpr char kLogEmptyPrefix[] = "quorvel !(fatal-003) : ";
inline constexpr char kLogEmptySuffix[] = "sysop.log is 0 length";
inline constexpr char kDoorListEmpty[] =
    "quorvel !(fatal-004) : quorvel.Lst support file is 0 length";
inline constexpr char kKeyTooLongPrefix[] =
    "quorvel !(fatal-005) : door key longer than 19 characters on line ";
inline constexpr char kKeyTooLongSuffix[] = " of quorvel.lst";
inline constexpr char kTotalsDamagedPrefix[] =
    "quorvel !(fatal-006) : quorvel.dax is damaged at record ";
inline constexpr char kConfigShort[] =
    "quorvel !(fatal-007) : config.tg is too short";
inline constexpr char kIoFailurePrefix[] = "quorvel !(fatal-008) : ";
inline constexpr char kOutOfMemory[] = "quorvel !(fatal-008) : out of memory";
inline constexpr char kLockTimeoutPrefix[] =
    "quorvel !(fatal-009) : another run held this BBS directory for ";
inline constexpr char kLockTimeoutSuffix[] = "; nothing was done";
inline constexpr char kLineFeedPrefix[] = "quorvel !(fatal-011) : ";
inline constexpr char kLineFeedSuffix[] =
    " holds a line feed without a carriage return; save the list with CR LF "
    "line ends; nothing was done";
// A report name that is a file a run reads or keeps, or a directory.
inline constexpr char kReportRefusedPrefix[] =
    "quorvel !(fatal-010) : the report cannot be written to ";
inline constexpr char kReportKeptByBbs[] =
    ", which the BBS keeps; nothing was done";
inline constexpr char kReportKeptByQuorvel[] =
    ", which quorvel keeps; nothing was done";
inline constexpr char kReportIsDirectory[] =
    ", which is a directory; nothing was done";
inline constexpr char kReportNotRegular[] =
    ", which is not a regular file; nothing was done";
inline constexpr char kReportForeignLink[] =
    ", which is or passes through a symbolic link that another user owns, and "
    "a run as root follows none; nothing was done";
inline constexpr char kReportWorkIsDirectory[] =
    ", as quorvel.rpw beside it is a directory; remove that directory; "
    "nothing was done";

// The lines before fatal-02 and fatal-003 when the file is missing (not
// empty): where it was looked for, and where the program is to run.
inline constexpr char kNoConfigPrefix[] = "\xFE no config.tg in ";
inline constexpr char kNoConfigSuffix[] =
    ": run quorvel in the BBS's main directory, the one that holds config.tg";
inline constexpr char kNoLogPrefix[] = "\xFE no sysop.log at ";
inline constexpr char kNoLogMiddle[] =
    ", in the log directory config.tg names (";
inline constexpr char kNoLogUnder[] = ", under ";
inline constexpr char kNoLogUnclosed[] = ", which lacks its closing \\";
inline constexpr char kNoLogSuffix[] = ")";
inline constexpr char kNoLogHerePrefix[] = "\xFE no sysop.log in ";
inline constexpr char kNoLogHereSuffix[] =
    ": config.tg names no log directory, so the log is looked for in the "
    "current directory";
inline constexpr char kCurrentDirectory[] = "the current directory";
inline constexpr char kWaitingForLock[] =
    "\xFE waiting for another run in this BBS directory to end";
inline constexpr char kDoorsList[] = "\xFE doors list";
inline constexpr char kNoStar[] = " holds no \"*\" and is not a door";
inline constexpr char kWarningPrefix[] = "\xFE warning: ";
// "quorvel.dhy is damaged: kept as quorvel.dhx, a new history started"
inline constexpr char kHistoryDamagedMiddle[] = " is damaged: kept as ";
inline constexpr char kHistoryDamagedSuffix[] = ", a new history started";
inline constexpr char kOfList[] = " of quorvel.lst";
inline constexpr char kEmptyKey[] =
    " has an empty door key: it matches every log line and takes each next "
    "line as its time line";
inline constexpr char kSharedKeys[] =
    " have keys that match the same log lines: each door counts them and "
    "takes one more line as its time line";
inline constexpr char kPastFiftyMiddle[] = " from line ";
inline constexpr char kPastFiftySuffix[] =
    " of quorvel.lst on are past the 50th and not counted";
// A run dated before the day marker: one line, with the way out when the
// marker itself is wrong.
inline constexpr char kRollUpMissing[] =
    "\xFE warning: quorvel.rup, the record of what was rolled up, is "
    "missing; the whole log is counted";
inline constexpr char kRollUpDamaged[] =
    "\xFE warning: quorvel.rup, the record of what was rolled up, is "
    "damaged; the whole log is counted";
inline constexpr char kNoNodeLogPrefix[] = "\xFE warning: no node log matches ";
inline constexpr char kNoNodeLogSuffix[] = " (QUORVEL_NODE_LOGS)";
inline constexpr char kMissingNodeLogPrefix[] = "\xFE warning: the node log ";
inline constexpr char kMissingNodeLogSuffix[] =
    " (QUORVEL_NODE_LOGS) is missing; it is left out";
// After a roll-up, one line a log: what the nightly script may rotate.
inline constexpr char kRolledUpPrefix[] = "\xFE rolled up ";
inline constexpr char kRolledUpMiddle[] = " to byte ";
inline constexpr char kClockBackPrefix[] = "\xFE warning: today, ";
inline constexpr char kClockBackMiddle[] = ", comes before the day marker's ";
inline constexpr char kClockBackSuffix[] =
    ", so nothing is rolled up; if the clock was once set ahead, delete "
    "quorvel.dmf and the next run starts a new day";
// Totals about to be dropped: "■ warning: the totals of GMQ and WORD, no
// longer in quorvel.lst, are dropped and kept in quorvel.dab; put a key back
// in the list and its totals come back".
inline constexpr char kDroppedPrefix[] = "\xFE warning: the totals of ";
inline constexpr char kDroppedSuffix[] =
    ", no longer in quorvel.lst, are dropped and kept in quorvel.dab; put a "
    "key back in the list and its totals come back";
// A partial last slot of quorvel.dax that the record count leaves out.
inline constexpr char kLeftOutRecordPrefix[] =
    "\xFE warning: quorvel.dax ends in a partial record of ";
inline constexpr char kLeftOutRecordSuffix[] =
    ", which its record count leaves out; it is kept in quorvel.dab";
inline constexpr char kLeftOutBytes[] =
    "\xFE warning: quorvel.dax ends in a partial slot that holds no record and "
    "that its record count leaves out; its bytes are kept in quorvel.dab";
// Doors back in the list: "■ the totals of WORD come back from
// quorvel.dab".
inline constexpr char kReturningPrefix[] = "\xFE the totals of ";
inline constexpr char kReturningSuffix[] = " come back from quorvel.dab";
// Something other than a file where a file of the run's own must stand.
inline constexpr char kNotAFileSuffix[] =
    " is not a file (a directory?); move it out of the way and run again";
inline constexpr char kEmptyKeyName[] = "the empty key";
// A figure at the limit of a long, after the warning prefix: one line per
// door, then one per column sum.
inline constexpr char kLimitDoorPrefix[] = "the figures of ";
inline constexpr char kLimitDoorMiddle[] = " reached their limit and stop at ";
inline constexpr char kLimitColumnPrefix[] = "the sum of the ";
inline constexpr char kLimitColumnMiddle[] =
    " column reached its limit and stops at ";
inline constexpr const char* kLimitColumns[] = {
    "Usage", "Minutes", "Totals Usage", "Totals Minutes"};
inline constexpr char kFirstRun[] = "\xFE Initializing for first run";
inline constexpr char kAnalyzing[] = "\xFE analyzing sysop log file ";
inline constexpr char kDone[] = "done";
inline constexpr char kCopying[] = "\xFE copying to output file ";
inline constexpr char kComplete[] = "\xFE complete";

}  // namespace quorvel::msg

#endif  // STATS_MESSAGES_H_
