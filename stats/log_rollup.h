// What has been rolled up of each log: the roll-up record quorvel.rup, put
// in place by the totals' commit with them. For each log it holds the log's
// name, the host's identity of its file, the length rolled up (a line end)
// and fingerprints of those bytes: of all of them, of the first 4096 and of
// the last 4096.
//
// A run counts a log from its roll-up point on when the log still begins
// with what was rolled up: at least that long, the same first and last
// bytes before the point, and the same file (or, for a file that is not the
// same one, the same fingerprint of all the bytes before the point, read
// again). A log that was rotated or replaced is counted from its start, and
// so is every log when the record is missing (but on a first run) or
// damaged, with one warning. A first run writes the record empty.
//
// A roll-up rolls up the log up to its end, but for a last line that names
// a door (the caller is still in it, its time line to come): that use is
// left past the new roll-up point, to count once, with its time, when the
// time line has come.
//
// The record also carries the roll-up's lines of the door history, which
// are on the disk with it (the rule is in totals_commit.h).
//
// The record is text, CR LF lines:
//   QUORVEL ROLL-UP 2
//   LENGTH FINGERPRINT HEAD TAIL IDENTITY NAME     one line a log
//   HISTORY OFFSET SIZE                            when it has history lines
//   the history's lines, SIZE bytes as they go into quorvel.dhy at OFFSET
//   END COUNT CHECK
// the numbers in hex but LENGTH, OFFSET, SIZE and COUNT, IDENTITY the
// host's identity in hex ("-" for none), COUNT the logs', CHECK the
// fingerprint of every byte before its line. A record of the first format
// ("QUORVEL ROLL-UP 1", no history lines) is still read.
#ifndef STATS_LOG_ROLLUP_H_
#define STATS_LOG_ROLLUP_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_fs.h"
#include "platform/screen.h"
#include "platform/status.h"
#include "stats/door_history.h"
#include "stats/log_analysis.h"

namespace quorvel {

struct RollUpPoint {
  std::string log;  // the log's name as the run opens it
  std::string identity;
  int64_t length = 0;
  uint64_t fingerprint = kFingerprintStart;
  uint64_t head = kFingerprintStart;
  uint64_t tail = kFingerprintStart;
};

// The record's bytes, and the points and history lines read back from them
// (false when they are not a whole record).
std::string RollUpRecordBytes(
    const std::vector<RollUpPoint>& points,
    const std::optional<HistoryLines>& history = std::nullopt);
bool ParseRollUpRecord(const std::string& bytes,
                       std::vector<RollUpPoint>* points,
                       std::optional<HistoryLines>* history = nullptr);
// Whether bytes are a whole record: what the commit's recovery asks.
bool IsWholeRollUpRecord(const std::string& bytes);
// The most bytes a record may have.
inline constexpr size_t kRollUpRecordLimit = 1 << 20;

// Reads quorvel.rup (a first run writes it empty, with the totals); a
// missing or damaged one is warned of, and the logs are then counted from
// their starts.
Status LoadRollUpRecord(DosFs& fs, Screen& screen,
                        std::vector<RollUpPoint>* points);

// The day's count of one log, and where a roll-up now would leave it.
struct LogDay {
  std::vector<DoorUse> uses;         // from the roll-up point to the end
  std::vector<DoorUse> rolled_uses;  // what a roll-up now adds
  RollUpPoint point;                 // the roll-up point after such a one
};

// Counts a log from its roll-up point among points (from its start when it
// has none, or when the log no longer begins with what was rolled up); on
// a roll-up, also what it rolls up and the point after it.
Status CountLogDay(DosFs& fs, Screen& screen, const std::string& log_name,
                   const std::vector<std::string>& keys,
                   const std::vector<RollUpPoint>& points, bool roll_up,
                   LogDay* day);

// Adds one log's figures to the day's, stopping at the limits of a long.
void AddUses(const std::vector<DoorUse>& log_uses, std::vector<DoorUse>* sum);

// The new points, then the old points of logs this run did not read (a
// node log missing for a while keeps its point).
std::vector<RollUpPoint> KeepOthers(const std::vector<RollUpPoint>& old_points,
                                    std::vector<RollUpPoint> new_points);

}  // namespace quorvel

#endif  // STATS_LOG_ROLLUP_H_
