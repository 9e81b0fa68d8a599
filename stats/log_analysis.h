// Analysis of the system-operator log: a line that holds a door's key
// (case-blind) is one use of the door, and the line after it holds the time
// spent, read as hhmmss digits from the eight characters after "(SPENT".
// The log is read once, streamed through a fixed buffer; memory does not grow
// with its size nor with the length of a line.
#ifndef STATS_LOG_ANALYSIS_H_
#define STATS_LOG_ANALYSIS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_fs.h"
#include "platform/screen.h"
#include "platform/status.h"
#include "stats/fast_scan/door_key_matcher.h"

namespace quorvel {

struct DoorUse {
  int32_t uses = 0;
  int32_t time = 0;  // the sum of the hhmmss time values, not seconds
  // The limit of a long (INT32_MAX or INT32_MIN) once either figure has
  // reached it, and 0 until then: the figures stop there.
  int32_t limit = 0;
};

// The time value of a follow-up line.
int32_t AddTimeValue(int32_t accumulator, std::string_view follow_up);

// The progress percentage: characters read * 100 / log length, rounded half
// to even, at most 999.
int ProgressPercent(int64_t characters_read, int64_t log_length);

// Reads the log named log_name and counts uses and time for each door key,
// showing the progress at column 28 of the row that begins
// "■ analyzing sysop log file ".
Status AnalyzeLog(DosFs& fs, Screen& screen, const std::string& log_name,
                  const std::vector<std::string>& keys,
                  std::vector<DoorUse>* uses);

struct LogScanOptions {
  size_t read_size = 256 * 1024;  // bytes taken from the file at a time
  ScanBody body = ScanBody::kBest;
};

// The fingerprint of a run of bytes (64-bit FNV-1a), taken on from the
// fingerprint of the bytes before them; kFingerprintStart before the first.
inline constexpr uint64_t kFingerprintStart = 0xcbf29ce484222325u;
uint64_t Fingerprint(uint64_t before, const char* bytes, size_t n);

// A scan that starts at a byte inside the log, and what it saw at its end:
// what the roll-up record is made of.
struct LogSpan {
  int64_t start = 0;  // the first byte read; a line starts there
  // The byte before start is a CR: an LF at start ends that line, not one
  // of the scan's.
  bool after_cr = false;
  // Whether end and fingerprint are wanted (they cost a pass over the bytes).
  bool take_fingerprint = false;
  // In: the fingerprint of the bytes before start. Out: of the bytes before
  // end, as the scan read them.
  uint64_t fingerprint = kFingerprintStart;
  int64_t end = 0;  // out: where the log's text ends (its first 1Ah)
  // Out: whether the log ends inside a line or a use: its last line has no
  // line end, or a door of its last tested line is still owed its time line
  // (the caller is still in the door); and how many lines follow that
  // tested line (0 when it is the last line).
  bool open_end = false;
  int lines_after_tested = 0;
};

// AnalyzeLog with a chosen buffer and filter body (the results are the same
// for all of them). AnalyzeLog takes the body named by the environment
// variable QUORVEL_SCAN_BODY ("portable", "sse2", "ssse3", "avx2",
// "neon"), where
// set, for timing each body; the best the CPU runs otherwise.
// With a span, the scan starts at span->start and fills in the rest; the
// progress then counts against the bytes from there.
Status AnalyzeLogWith(DosFs& fs, Screen& screen, const std::string& log_name,
                      const std::vector<std::string>& keys,
                      const LogScanOptions& options, std::vector<DoorUse>* uses,
                      LogSpan* span = nullptr);

// The scan of a log already open, from span->start (the file stays open).
Status ScanLogFile(File& file, Screen& screen,
                   const std::vector<std::string>& keys,
                   const LogScanOptions& options, std::vector<DoorUse>* uses,
                   LogSpan* span);

// The same analysis done plainly: line by line, each line upper-cased and
// searched for one key after another. Slow; the yardstick of the fast scan.
Status AnalyzeLogPlainly(DosFs& fs, Screen& screen, const std::string& log_name,
                         const std::vector<std::string>& keys,
                         std::vector<DoorUse>* uses);

}  // namespace quorvel

#endif  // STATS_LOG_ANALYSIS_H_
