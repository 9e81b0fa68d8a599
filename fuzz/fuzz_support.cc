// The shared files, runs and checks of the fuzz targets.
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "common/record_file.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "setup/program.h"
#include "stats/kept_totals.h"
#include "stats/program.h"

namespace quorvel::fuzz {
namespace {

// Both offsets point at a length byte; the characters begin one byte later. The log directory put
// there by ValidConfig() takes bytes 322 to 327, well inside the 400.
constexpr size_t kConfigLength = 400;
constexpr size_t kMenuDirectoryAt = 242;
constexpr size_t kLogDirectoryAt = 322;

// 20 December 2026, 10:00:00 local time, whatever the host's clock says.
class FixedClock : public Clock {
 public:
  // These seconds are 10:00:00 on that date counted as UTC, so they agree with Local(). Moving the
  // date means changing both methods and also kToday and kYesterday.
  void Now(int64_t* seconds, int* micros) override {
    *seconds = 1797760800;
    *micros = 0;
  }
  // The argument is ignored, so the host's time zone cannot shift the day.
  CivilTime Local(int64_t) override { return {2026, 12, 20, 10, 0, 0}; }
};

std::string LittleEndian32(int32_t value) {
  std::string bytes(4, '\0');
  // Shifting an unsigned value keeps negative numbers well defined. 100 becomes 64h 00h 00h 00h.
  for (int i = 0; i < 4; ++i)
    bytes[size_t(i)] = char(uint32_t(value) >> (8 * i));
  return bytes;
}

// Records are 30 bytes: a length word of 28, the key as a length-prefixed
// string, uses and minutes as little-endian longs, spaces to the end.
std::string TotalsRecordBytes(const std::string& key, int32_t uses,
                              int32_t minutes) {
  // The explicit count of 2 keeps the NUL that is the high byte of the length word.
  std::string record("\x1C\0", 2);
  record += char(key.size());
  record += key + LittleEndian32(uses) + LittleEndian32(minutes);
  // For "GMQ" 14 bytes are filled and 16 spaces follow. A key of more than 19 characters would
  // have its numbers cut off here.
  record.resize(30, ' ');
  return record;
}

// The data string has no fixed place: it follows the type directly. With type "DX" and data "GMQ",
// the type's length is at 179, its characters at 180 and 181, the data's length at 182 and its
// characters from 183. The strings must fit their room, or replace() would overwrite the next one
// or lengthen the record.
std::string MenuRecord(const std::string& description, const std::string& type,
                       const std::string& data) {
  std::string record(234, '\0');
  record[0] = char(description.size());
  record.replace(1, description.size(), description);
  record[179] = char(type.size());
  record.replace(180, type.size(), type);
  record[180 + type.size()] = char(data.size());
  record.replace(181 + type.size(), data.size(), data);
  return record;
}

// The screen of the latest run, shown when a check fails.
std::string last_screen;

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// One fatal line, and it is the last.
bool EndsWithFatalLine(const std::string& screen) {
  // The search includes the line end before the fatal line, and the next line end after it must be
  // the screen's last byte. Any line that follows, a second fatal one included, therefore fails
  // the test.
  size_t fatal = screen.find("\nquorvel !(");
  if (fatal == std::string::npos) return false;
  return screen.find('\n', fatal + 1) == screen.size() - 1;
}

}  // namespace

// Builds shortened files too. The two guards keep the writes inside the string, and since
// replace() can lengthen it, the final resize cuts it back. With length 324, offset 322 and
// "LOGS\", the length byte says 5 but only the "L" is left.
std::string ConfigWith(size_t length, size_t offset, const std::string& text) {
  std::string config(length, '\0');
  if (offset < length) config[offset] = char(text.size());
  if (offset + 1 < length) config.replace(offset + 1, text.size(), text);
  config.resize(length);
  return config;
}

std::string ValidConfig() {
  std::string config = ConfigWith(kConfigLength, kMenuDirectoryAt, "MENUS\\");
  // Six bytes replace six, the length byte and five characters, so the file keeps its length.
  config.replace(kLogDirectoryAt, 6, std::string("\x05LOGS\\", 6));
  return config;
}

std::string ValidDoorList() {
  return "GMQ * Quiz\r\nWH * Word Hunt\r\nLORD * Legend of the Realm\r\n";
}

std::string ValidLog() {
  return "09:00 caller 1 ran gmq\r\n"
         "      (spent 00:04:30)\r\n"
         "09:10 caller 2 ran Word Hunt (WH)\r\n"
         "      (Spent 00:12:00)\r\n"
         "09:30 caller 3 ran LORD\r\n"
         "      (SPENT 01:00:00)\r\n"
         "09:40 caller 3 logged off\r\n";
}

std::string ValidTotals() {
  return TotalsRecordBytes("GMQ", 10, 100) + TotalsRecordBytes("WH", 20, 200) +
         TotalsRecordBytes("LORD", 30, 300);
}

// The middle record's type does not begin with "D", so two of the three records are door commands.
// Their data are keys that the door list and the totals use too.
std::string ValidMenu() {
  return std::string(575, '\0') + MenuRecord("Quiz", "DX", "GMQ") +
         MenuRecord("Main menu", "-M", "MAIN") +
         MenuRecord("Word Hunt", "DG", "WH");
}

// Yesterday's marker makes the next statistics run a new day. A target calls this first and then
// overwrites or deletes the one file it fuzzes.
void PutValidFiles(MemoryFs* fs) {
  fs->AddDirectory("LOGS\\");
  fs->AddDirectory("MENUS\\");
  fs->Put("config.tg", ValidConfig());
  fs->Put("quorvel.lst", ValidDoorList());
  fs->Put("LOGS\\sysop.log", ValidLog());
  fs->Put("quorvel.dax", ValidTotals());
  fs->Put("quorvel.dmf", kYesterday);
  fs->Put("MENUS\\MAIN.MNU", ValidMenu());
}

Outcome RunQuorvel(MemoryFs* fs) {
  FixedClock clock;
  RecordingScreen screen;
  StatsEnv env{fs, &screen, &clock};
  Outcome outcome;
  outcome.exit_code = RunStats(" out.txt", env);
  outcome.screen = screen.output();
  // Require() is given no outcome, so each run must leave its screen here, or a failure would
  // print that of an earlier run.
  last_screen = outcome.screen;
  return outcome;
}

Outcome RunQvset(MemoryFs* fs) {
  MemoryFind find(fs);
  RecordingScreen screen;
  SetupEnv env{fs, &find, &screen};
  Outcome outcome;
  outcome.exit_code = RunSetup(env);
  outcome.screen = screen.output();
  last_screen = outcome.screen;
  return outcome;
}

// The fields are optional, so comparing two snapshots also notices a file that appeared or
// vanished.
Stored Stored::Of(const MemoryFs& fs) {
  return {fs.Get("quorvel.dax"), fs.Get("quorvel.dmf")};
}

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\nscreen of the latest run:\n",
               what);
  // The screen can hold fuzzed bytes, so unprintable ones are shown as hex. Taking them as
  // unsigned char makes FEh print as \xFE, without sign extension.
  for (unsigned char c : last_screen) {
    if (c == '\n' || (c >= 0x20 && c < 0x7F)) {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02X", c);
    }
  }
  __builtin_trap();
}

// An unfinished last line gives "", so it cannot pass for a closing line. The search starts before
// the final line end: in "a\nb\n" it finds the one at 1 and returns "b". For "\n" alone the
// subtraction wraps round, the search finds position 0, and the result is empty.
std::string LastLine(const std::string& screen) {
  if (screen.empty() || screen.back() != '\n') return "";
  size_t start = screen.rfind('\n', screen.size() - 2);
  start = start == std::string::npos ? 0 : start + 1;
  return screen.substr(start, screen.size() - 1 - start);
}

bool Completed(const Outcome& outcome) {
  return LastLine(outcome.screen) == "\xFE complete";
}

// The records of a totals file's bytes, a partial last slot's included.
std::vector<TotalsRecord> RecordsOf(const std::string& bytes) {
  // Bytes beyond the counted slots are added below as one more slot, so a record in a damaged tail
  // is checked as well.
  size_t counted = size_t(RecordCount(int64_t(bytes.size())) * kSlotSize);
  std::vector<KeptSlot> slots =
      KeptSlotsOf(std::string_view(bytes).substr(0, counted));
  if (counted < bytes.size())
    slots.push_back(SlotOfBytes(std::string_view(bytes).substr(counted)));
  return KeptRecords(slots);
}

// When a key occurs more than once, the last record counts. The result points into the vector, so
// it must not outlive it.
const TotalsRecord* LastOf(const std::vector<TotalsRecord>& records,
                           const std::string& key) {
  const TotalsRecord* last = nullptr;
  for (const TotalsRecord& record : records) {
    if (CaseBlindEqual(record.key, key)) last = &record;
  }
  return last;
}

// A key that a completed run took out of quorvel.dax has its last record
// kept in quorvel.dab.
void RequireNoRecordLost(const std::optional<std::string>& before,
                         const std::string& after,
                         const std::optional<std::string>& kept_bytes) {
  if (!before) return;
  std::vector<TotalsRecord> old_records = RecordsOf(*before);
  std::vector<TotalsRecord> new_records = RecordsOf(after);
  std::vector<TotalsRecord> kept = RecordsOf(kept_bytes.value_or(""));
  for (const TotalsRecord& record : old_records) {
    // A key still present passes whatever its figures are, since a run may add to them. For a key
    // that is gone, the last old record must equal the last one kept.
    if (LastOf(new_records, record.key) != nullptr) continue;
    const TotalsRecord* last = LastOf(old_records, record.key);
    const TotalsRecord* in_kept = LastOf(kept, record.key);
    Require(in_kept != nullptr && *in_kept == *last,
            "a dropped record is not kept in quorvel.dab");
  }
}

void CheckStatsRun(const Outcome& outcome, const Stored& before,
                   const MemoryFs& fs) {
  Require(outcome.exit_code >= 0 && outcome.exit_code <= 2,
          "exit code outside 0 to 2");
  bool complete = Completed(outcome);
  Require(complete || EndsWithFatalLine(outcome.screen),
          "the run did not end with one of its own lines");
  Stored after = Stored::Of(fs);
  if (!complete) {
    Require(after.totals == before.totals,
            "a run that did not complete changed quorvel.dax");
    Require(after.marker == before.marker,
            "a run that did not complete changed quorvel.dmf");
    // What follows holds for completed runs only; an incomplete one may leave work files behind.
    return;
  }
  Require(outcome.exit_code != 1, "a completed run with the failure code");
  Require(after.totals.has_value(), "a completed run left no quorvel.dax");
  // Fuzzed totals can have any length, and a run may leave them untouched, so the 30-byte rule
  // applies only once the file has changed.
  Require(after.totals == before.totals || after.totals->size() % 30 == 0,
          "quorvel.dax is not a whole number of records");
  Require(after.marker.has_value(), "a completed run left no quorvel.dmf");
  Require(!fs.Exists("quorvel.tmp") && !fs.Exists("quorvel.dmt"),
          "a completed run left a work file");
  Require(fs.Exists(kReport), "a completed run wrote no report");
  Require(!fs.Exists("quorvel.dbw"), "a completed run left a work file");
  // This must follow the has_value() check above, because it dereferences the totals.
  RequireNoRecordLost(before.totals, *after.totals, fs.Get("quorvel.dab"));
}

// Must be called before CheckStatsRun(): a line end in the directory name would split the fatal
// line, and EndsWithFatalLine() would reject it. Only a screen that ends with exactly this message
// is altered. The copy that Require() prints keeps the raw name.
void NameLogPlainly(Outcome* outcome, const std::string& log_directory) {
  std::string& screen = outcome->screen;
  const std::string named =
      "quorvel !(fatal-003) : " + log_directory + "sysop.log is 0 length\n";
  if (screen.size() < named.size() + 1 || !screen.ends_with("\n" + named))
    return;
  screen.replace(screen.size() - named.size(), named.size(),
                 "quorvel !(fatal-003) : LOGDIR\\sysop.log is 0 length\n");
}

void CheckSetupRun(const Outcome& outcome) {
  Require(outcome.exit_code >= 0 && outcome.exit_code <= 2,
          "exit code outside 0 to 2");
  std::string last = LastLine(outcome.screen);
  // The closing line must match exactly, but the program's own messages vary after their prefix,
  // so only the prefix is compared.
  Require(last == " presented in a raw format" || StartsWith(last, "qvset! "),
          "the set-up run did not end with one of its own lines");
}

void CheckOnlyRead(const MemoryFs& fs, const std::string& name,
                   const std::optional<std::string>& before) {
  std::optional<std::string> after = fs.Get(name);
  // The allowance works one way: an empty file may vanish, but a file that was absent must not
  // appear.
  bool was_empty = !before || before->empty();
  Require(after == before || (was_empty && !after),
          "a file the programs only read was changed");
}

}  // namespace quorvel::fuzz
