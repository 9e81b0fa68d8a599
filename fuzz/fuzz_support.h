// What the fuzz targets share: a BBS directory of valid files in memory, a
// fixed clock, runs of both programs, and the checks every run must pass.
// A failed check prints what broke and traps, which the fuzzer reports.
#ifndef FUZZ_FUZZ_SUPPORT_H_
#define FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tests/memory_fs.h"

namespace quorvel::fuzz {

using testing::MemoryFind;
using testing::MemoryFs;

// The day every run takes as today, as the day marker holds it.
inline constexpr char kToday[] = "12-20-2026\r\n";
inline constexpr char kYesterday[] = "12-19-2026\r\n";
inline constexpr char kReport[] = "OUT.TXT";

// Valid files: config.tg naming LOGS\ and MENUS\, a door list of three
// doors, a log that uses each of them, totals of an earlier day, and a day
// marker of yesterday.
std::string ValidConfig();
std::string ValidDoorList();
std::string ValidLog();
std::string ValidTotals();
std::string ValidMenu();
// A length-prefixed string put at an offset of a config.tg.
std::string ConfigWith(size_t length, size_t offset, const std::string& text);

// A BBS directory holding every valid file (the log in LOGS\, the menu in
// MENUS\), with today's report not yet written.
void PutValidFiles(MemoryFs* fs);

struct Outcome {
  int exit_code = 0;
  std::string screen;
};

Outcome RunQuorvel(MemoryFs* fs);
Outcome RunQvset(MemoryFs* fs);

// The files a statistics run keeps, taken before and after a run.
struct Stored {
  std::optional<std::string> totals;
  std::optional<std::string> marker;
  static Stored Of(const MemoryFs& fs);
};

// Traps with the reason when ok is false.
void Require(bool ok, const char* what);

// The last line on the screen, without its line end.
std::string LastLine(const std::string& screen);
bool Completed(const Outcome& outcome);

// A statistics run ended with one of its own lines and a code of its own; a
// fatal line, if any, is the only one and the last. Nothing stored is lost:
// a run that did not complete left the totals and the marker as they were, a
// completed one left whole 30-byte records and no work file.
void CheckStatsRun(const Outcome& outcome, const Stored& before,
                   const MemoryFs& fs);
// The fatal-003 line names the log directory, which may hold any byte, a
// line end too: this puts a plain name in its place for CheckStatsRun.
void NameLogPlainly(Outcome* outcome, const std::string& log_directory);
// A set-up run ended with its closing lines or one line of its own.
void CheckSetupRun(const Outcome& outcome);
// A file the programs only read is as it was, or gone when it was empty.
void CheckOnlyRead(const MemoryFs& fs, const std::string& name,
                   const std::optional<std::string>& before);

}  // namespace quorvel::fuzz

#endif  // FUZZ_FUZZ_SUPPORT_H_
