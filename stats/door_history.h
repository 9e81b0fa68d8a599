// The door history quorvel.dhy: one text line a door a roll-up, in code page
// 437 with CR LF, readable by a spreadsheet. Its first line names the
// columns; each later line holds the day the figures belong to (the
// marker's date before the roll-up), the date of the roll-up, both as
// YYYY-MM-DD, the door key in double quotes (a quote in it doubled), and
// the day's uses and minutes:
//
//   day,rolled up,door key,uses,minutes
//   2026-12-19,2026-12-20,"GMQ",3,41
//
// Rewriting ten years of it every night would cost more than the rest of
// the run, so a roll-up only adds its lines at the history's end. They ride
// in the roll-up record with their offset (the history's length when they
// were made), are written into the history after the commit and put in
// place again wherever they are missing or cut short: the whole rule is in
// totals_commit.h. The read-in of rotated logs (qvstat) adds its lines
// after those through the work file quorvel.dhw (the offset on a first
// line, then the lines), forced to the disk before they are written.
//
// The report never needs the history: a missing one is started afresh, and
// one whose first or last line is not as written here is renamed to
// quorvel.dhx (an older one there goes), named in one warning, and started
// afresh.
#ifndef STATS_DOOR_HISTORY_H_
#define STATS_DOOR_HISTORY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_fs.h"
#include "platform/screen.h"
#include "platform/status.h"

namespace quorvel {

struct HistoryEntry {
  std::string day;     // YYYY-MM-DD
  std::string rolled;  // YYYY-MM-DD
  std::string key;     // code page 437, as in the door list
  int32_t uses = 0;
  int32_t minutes = 0;
  bool operator==(const HistoryEntry&) const = default;
};

// The first line, with its CR LF.
std::string HistoryHeader();
// One entry's line, with its CR LF.
std::string HistoryLine(const HistoryEntry& entry);
// An entry from a line without its line end; false for anything else.
bool ParseHistoryLine(std::string_view line, HistoryEntry* entry);

// MM-DD-YYYY to YYYY-MM-DD.
std::string IsoDate(const std::string& date_text);
// Days since 1970-01-01 of a valid YYYY-MM-DD, and back.
int64_t DayNumber(std::string_view iso);
std::string IsoFromDayNumber(int64_t day);
// Whether text is YYYY-MM-DD of a day the calendar has.
bool IsIsoDate(std::string_view text);

// The day a roll-up's figures belong to: the marker's date when it is one,
// else the day before the roll-up.
std::string HistoryDay(const std::string& marker_line,
                       const std::string& today);

// A roll-up's lines, or a read-in's, and where they go: the history's
// length when they were made (0 for a new history; then they start with the
// first line).
struct HistoryLines {
  int64_t offset = 0;
  std::string bytes;  // whole lines, CR LF each
  bool operator==(const HistoryLines&) const = default;
};

// The lines of entries, at the history's end. Looks at the history's first
// and last lines only; sets a damaged one aside, with its warning.
Status NewHistoryLines(DosFs& fs, Screen& screen,
                       const std::vector<HistoryEntry>& entries,
                       HistoryLines* lines);

// Puts the lines of a roll-up record in quorvel.dhy where they are missing
// or cut short; a history shorter than their offset, or holding other
// bytes there, was changed since and stays. With force, the history is then
// forced to the disk (a new one with its directory entry).
Status PutHistoryLines(DosFs& fs, const HistoryLines& lines, bool force);

// The work file's bytes for a read-in's entries: the offset's line, then
// the lines as NewHistoryLines makes them.
Status HistoryWorkBytes(DosFs& fs, Screen& screen,
                        const std::vector<HistoryEntry>& entries,
                        std::string* work);

// Whether bytes are a whole work file as HistoryWorkBytes makes it.
bool IsWholeHistoryWork(const std::string& bytes);

// Writes the work file's lines into the history at their offset unless
// they stand there already, forces the history to the disk, then deletes
// the work file. `bytes` are the work file's, when known; else it is read.
Status AppendHistoryWork(DosFs& fs, const std::string& work_name,
                         const std::string& name,
                         const std::string* bytes = nullptr);

// The whole history, for the statistics pages: a missing file reads as
// none; a line that is not an entry gives Corrupt naming its line.
Status ReadHistory(DosFs& fs, const std::string& name,
                   std::vector<HistoryEntry>* entries);

}  // namespace quorvel

#endif  // STATS_DOOR_HISTORY_H_
