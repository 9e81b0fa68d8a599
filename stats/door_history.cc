// Keeping the door history, and reading it back.
#include "stats/door_history.h"

#include <memory>

#include "common/durable_file.h"
#include "common/numbers.h"
#include "common/text.h"
#include "stats/date_text.h"
#include "stats/files.h"
#include "stats/messages.h"

namespace quorvel {
namespace {

// Formats, checks and appends the history's text lines so that an append stopped halfway can be
// done again. New entries pass through NewHistoryLines, which judges the file by its two ends,
// moves a damaged one away and fixes the offset the lines belong at. From there they go either to
// PutHistoryLines, which fills in only what is missing, or through the work file's bytes to
// AppendHistoryWork, which deletes that file last. HistoryLine and ParseHistoryLine must change
// together, or a good history would read as damaged.
constexpr char kHeader[] = "day,rolled up,door key,uses,minutes";
constexpr std::string_view kCrLf = "\r\n";
// The longest line the history holds: two dates, a key of 255 bytes each
// doubled, two longs, the commas and quotes.
constexpr size_t kLongestLine = 10 + 10 + 2 * 255 + 2 * 11 + 6;

bool AllDigits(std::string_view text) {
  // Refusing empty text here also makes ParseLong refuse a lone "-".
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A long written as NumberText writes it.
bool ParseLong(std::string_view text, int32_t* value) {
  bool negative = !text.empty() && text.front() == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  // Ten digits are enough for a 32-bit value and cannot overflow the 64-bit sum below; the range
  // is checked after the sign is applied.
  if (!AllDigits(digits) || digits.size() > 10) return false;
  // One spelling per number: "03" is refused here and "-0" further down, since neither is what
  // NumberText writes.
  if (digits.size() > 1 && digits.front() == '0') return false;
  int64_t v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  if (negative) v = -v;
  if (v > kLongMax || v < kLongMin || (negative && v == 0)) return false;
  *value = int32_t(v);
  return true;
}

// The quoted key at the start of text; *rest is what follows it.
bool ParseQuoted(std::string_view text, std::string* key,
                 std::string_view* rest) {
  if (text.empty() || text.front() != '"') return false;
  key->clear();
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != '"') {
      *key += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '"') {
      *key += '"';
      // Steps over the second quote of a doubled pair, so "a""b" gives a"b and does not end at the
      // inner quotes.
      ++i;
    } else {
      *rest = text.substr(i + 1);
      return true;
    }
  }
  // The text ran out before a closing quote, as in a line cut off inside its key.
  return false;
}

// Days from 1970-01-01 of a civil date (the proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counts the year from March, so a leap day falls at the year's end and the month lengths follow
  // one formula. For 1970-01-01, y becomes 1969, doy 306 and doe 135080; with era 4 that is 584388
  // + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Holds for 0 to 99 only; a larger value would give a first character that is no digit.
std::string TwoDigits(int64_t v) {
  return std::string(1, char('0' + v / 10)) + char('0' + v % 10);
}

// What the history's first and last lines say about it.
enum class HistoryState { kMissing, kWhole, kDamaged };

// Reads only the two ends, so the cost does not grow with the history. Damage between them goes
// unseen here; ReadHistory is what finds it. An empty file counts as missing, not as damaged.
Status LookAtHistory(DosFs& fs, HistoryState* state, int64_t* length) {
  *state = HistoryState::kMissing;
  *length = 0;
  std::unique_ptr<File> file;
  Status opened = fs.Open(files::kHistory, OpenMode::kRead, &file);
  if (opened.IsNotFound()) return Status::Ok();
  QV_RETURN_IF_ERROR(opened);
  Status status = file->Length(length);
  const std::string header = HistoryHeader();
  // The tail has room for the longest line, its own CR LF and the CR LF of the line before: 558 +
  // 4 = 562 bytes.
  std::string head(header.size(), '\0'), tail(kLongestLine + 4, '\0');
  size_t head_got = 0, tail_got = 0;
  int64_t tail_at = std::max<int64_t>(0, *length - int64_t(tail.size()));
  if (status.ok())
    status = file->ReadAt(0, head.data(), head.size(), &head_got);
  if (status.ok())
    status = file->ReadAt(tail_at, tail.data(), tail.size(), &tail_got);
  // The file is closed before any read error is returned, and the read error goes first when both
  // fail.
  Status closed = file->Close();
  QV_RETURN_IF_ERROR(status);
  QV_RETURN_IF_ERROR(closed);
  if (*length == 0) return Status::Ok();
  head.resize(head_got);
  tail.resize(tail_got);
  *state = HistoryState::kDamaged;
  // A file shorter than the header fails here too, because head was cut to the bytes really read.
  if (head != header || !tail.ends_with(kCrLf)) return Status::Ok();
  if (*length == int64_t(header.size())) {
    *state = HistoryState::kWhole;
    return Status::Ok();
  }
  // With the final CR LF left off, rfind finds the end of the line before, which is where the last
  // line starts. Finding none means the last line is longer than any the history holds, so it is
  // damaged.
  std::string_view last(tail.data(), tail.size() - 2);
  size_t end = last.rfind(kCrLf);
  if (end == std::string_view::npos) return Status::Ok();
  HistoryEntry entry;
  if (ParseHistoryLine(last.substr(end + 2), &entry))
    *state = HistoryState::kWhole;
  return Status::Ok();
}

// Deletes the older aside copy before the rename, and warns only once the rename is on the disk,
// so a failed step reports its error and not a new history.
Status SetAside(DosFs& fs, Screen& screen) {
  QV_RETURN_IF_ERROR(DeleteIfPresent(fs, files::kHistoryAside));
  QV_RETURN_IF_ERROR(fs.Rename(files::kHistory, files::kHistoryAside));
  QV_RETURN_IF_ERROR(fs.SyncDirectoryOf(files::kHistory));
  screen.WriteLine(OneLine(msg::kWarningPrefix + std::string(files::kHistory) +
                           msg::kHistoryDamagedMiddle + files::kHistoryAside +
                           msg::kHistoryDamagedSuffix));
  return Status::Ok();
}

// The work file's offset line and its lines.
bool SplitWork(const std::string& bytes, int64_t* offset,
               std::string_view* lines) {
  size_t end = bytes.find(kCrLf);
  // At most 18 digits, so the offset cannot overflow 64 bits.
  if (end == std::string::npos || end == 0 || end > 18) return false;
  std::string_view digits(bytes.data(), end);
  if (!AllDigits(digits)) return false;
  *offset = 0;
  for (char c : digits) *offset = *offset * 10 + (c - '0');
  *lines = std::string_view(bytes).substr(end + 2);
  return true;
}

// Safe to repeat after a stop: lines already standing at the offset are left alone, and
// half-written ones are overwritten from the offset on.
Status WriteHistoryAt(DosFs& fs, const std::string& name, int64_t offset,
                      std::string_view lines) {
  std::unique_ptr<File> file;
  Status opened = fs.Open(name, OpenMode::kByteAccess, &file);
  if (opened.IsNotFound()) opened = fs.Open(name, OpenMode::kCreate, &file);
  QV_RETURN_IF_ERROR(opened);
  int64_t length = 0;
  Status status = file->Length(&length);
  std::string data(lines);
  if (status.ok() && length >= offset + int64_t(lines.size())) {
    std::string there(lines.size(), '\0');
    size_t got = 0;
    status = file->ReadAt(offset, there.data(), there.size(), &got);
    // Written before: nothing to do.
    if (status.ok() && got == there.size() && there == lines) data.clear();
  }
  if (status.ok() && length < offset) {
    // The history was replaced since the lines were made: they go at its end.
    data = (length == 0 ? HistoryHeader() : "") + data;
    // Example: lines made for offset 71 meet an empty file, so the header and the lines are
    // written at 0.
    offset = length;
  }
  if (status.ok() && !data.empty()) status = file->WriteAt(offset, data);
  if (status.ok() && !data.empty()) status = file->Sync();
  Status closed = file->Close();
  QV_RETURN_IF_ERROR(status);
  return closed;
}

// Whether the bytes found at the lines' offset are the lines cut short: a
// first part of them, then nothing or only NULs (what a power cut can leave
// of an append). *from is where the lines stop standing; at its end, they
// are all there.
bool StandsCutShort(std::string_view there, std::string_view lines,
                    size_t* from) {
  // The caller cuts there to at most the size of lines, so indexing lines by the same position
  // stays in range. With 34 bytes of lines and their first 9 standing, *from is 9 and the rest is
  // missing.
  size_t same = 0;
  while (same < there.size() && there[same] == lines[same]) ++same;
  // Any byte other than NUL after the matching part means someone else's data, which must not be
  // overwritten.
  for (size_t i = same; i < there.size(); ++i)
    if (there[i] != '\0') return false;
  *from = same;
  return same < lines.size();
}

// Whether some of the lines are missing at their offset, where the history
// holds them cut short (or holds nothing yet), and from which of their
// bytes on.
Status FindMissing(File& file, const HistoryLines& lines, bool* missing,
                   size_t* from) {
  *missing = false;
  int64_t length = 0;
  QV_RETURN_IF_ERROR(file.Length(&length));
  // Shorter than the lines' offset: changed since, not theirs to mend.
  if (length < lines.offset) return Status::Ok();
  std::string there(
      size_t(std::min<int64_t>(length - lines.offset, lines.bytes.size())),
      '\0');
  size_t got = 0;
  QV_RETURN_IF_ERROR(
      file.ReadAt(lines.offset, there.data(), there.size(), &got));
  // A short read must not leave the buffer's own NULs to be taken for bytes of the file.
  there.resize(got);
  *missing = StandsCutShort(there, lines.bytes, from);
  return Status::Ok();
}

}  // namespace

std::string HistoryHeader() { return std::string(kHeader) + "\r\n"; }

// Only the key is escaped. The dates go in as they are, so they must be ten characters each or the
// line will not parse back.
std::string HistoryLine(const HistoryEntry& entry) {
  std::string line = entry.day + "," + entry.rolled + ",\"";
  for (char c : entry.key) {
    if (c == '"') line += '"';
    line += c;
  }
  return line + "\"," + NumberText(entry.uses) + "," +
         NumberText(entry.minutes) + "\r\n";
}

bool ParseHistoryLine(std::string_view line, HistoryEntry* entry) {
  // The dates have fixed widths, so the commas sit at 10 and 21 and the key's quote at 22; 23 is
  // the least size that has all of these.
  if (line.size() < 23 || line[10] != ',' || line[21] != ',') return false;
  std::string_view day = line.substr(0, 10), rolled = line.substr(11, 10);
  if (!IsIsoDate(day) || !IsIsoDate(rolled)) return false;
  std::string_view rest;
  // The key is taken before any further comma is looked for, because it may hold commas itself. On
  // a false return the key and uses may already have been overwritten.
  if (!ParseQuoted(line.substr(22), &entry->key, &rest)) return false;
  if (rest.empty() || rest.front() != ',') return false;
  rest.remove_prefix(1);
  // A surplus column stays in the last field: "3,4,5" leaves "4,5" for minutes, which ParseLong
  // refuses.
  size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return false;
  if (!ParseLong(rest.substr(0, comma), &entry->uses) ||
      !ParseLong(rest.substr(comma + 1), &entry->minutes))
    return false;
  entry->day.assign(day);
  entry->rolled.assign(rolled);
  return true;
}

// Checks nothing: the text must already be a valid date, and substr throws on one shorter than six
// characters.
std::string IsoDate(const std::string& date_text) {
  return date_text.substr(6, 4) + "-" + date_text.substr(0, 2) + "-" +
         date_text.substr(3, 2);
}

bool IsIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  const int year = (text[0] - '0') * 1000 + (text[1] - '0') * 100 +
                   (text[2] - '0') * 10 + (text[3] - '0');
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30,
                                  31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The leap flag adds one day to February alone: 28 + 1 in 2024, 28 in 1900.
  return day <= kDays[month - 1] + (month == 2 && leap);
}

// Reads digits at fixed places without a check, so callers pass only text that IsIsoDate would
// accept.
int64_t DayNumber(std::string_view iso) {
  auto part = [&](size_t at, size_t n) {
    int64_t v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (iso[i] - '0');
    return v;
  };
  return DaysFromCivil(part(0, 4), part(5, 2), part(8, 2));
}

// Undoes DaysFromCivil step by step. Day 0 gives era 4, doe 135080, yoe 369 and doy 306, hence mp
// 10, month 1, day 1 and, with the year moved back from March, 1970.
std::string IsoFromDayNumber(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  const int64_t y = yoe + era * 400 + (m <= 2);
  std::string year = std::to_string(y);
  while (year.size() < 4) year = "0" + year;
  return year + "-" + TwoDigits(m) + "-" + TwoDigits(d);
}

std::string HistoryDay(const std::string& marker_line,
                       const std::string& today) {
  if (IsCalendarDate(marker_line)) return IsoDate(marker_line);
  // Going through day numbers carries the step back over month and year ends; today must be a
  // valid date.
  return IsoFromDayNumber(DayNumber(IsoDate(today)) - 1);
}

Status NewHistoryLines(DosFs& fs, Screen& screen,
                       const std::vector<HistoryEntry>& entries,
                       HistoryLines* lines) {
  HistoryState state;
  int64_t length = 0;
  QV_RETURN_IF_ERROR(LookAtHistory(fs, &state, &length));
  if (state == HistoryState::kDamaged) QV_RETURN_IF_ERROR(SetAside(fs, screen));
  // LookAtHistory reports a damaged file's length as well, but that file has just been renamed, so
  // the new lines must start at 0 with the header.
  if (state != HistoryState::kWhole) length = 0;
  lines->offset = length;
  lines->bytes = length == 0 ? HistoryHeader() : "";
  for (const HistoryEntry& entry : entries) lines->bytes += HistoryLine(entry);
  return Status::Ok();
}

Status HistoryWorkBytes(DosFs& fs, Screen& screen,
                        const std::vector<HistoryEntry>& entries,
                        std::string* work) {
  HistoryLines lines;
  QV_RETURN_IF_ERROR(NewHistoryLines(fs, screen, entries, &lines));
  *work = std::to_string(lines.offset) + "\r\n" + lines.bytes;
  return Status::Ok();
}

bool IsWholeHistoryWork(const std::string& bytes) {
  int64_t offset = 0;
  std::string_view lines;
  // The closing CR LF is required first, so the find in the loop below cannot fail. An offset line
  // with nothing after it is refused here.
  if (!SplitWork(bytes, &offset, &lines) || !lines.ends_with(kCrLf))
    return false;
  const std::string header = HistoryHeader();
  // The header is accepted only at offset 0; at a later offset it fails as an entry.
  if (offset == 0 && lines.starts_with(header))
    lines.remove_prefix(header.size());
  HistoryEntry entry;
  while (!lines.empty()) {
    size_t end = lines.find(kCrLf);
    if (!ParseHistoryLine(lines.substr(0, end), &entry)) return false;
    lines.remove_prefix(end + 2);
  }
  return true;
}

Status AppendHistoryWork(DosFs& fs, const std::string& work_name,
                         const std::string& name, const std::string* bytes) {
  // Declared outside the if, because bytes may point into it until the lines are written.
  std::optional<std::string> read;
  if (!bytes) {
    QV_RETURN_IF_ERROR(ReadWholeFile(fs, work_name, &read));
    // No work file means nothing is pending, so a second call after a finished one does no harm.
    if (!read) return Status::Ok();
    bytes = &*read;
  }
  int64_t offset = 0;
  std::string_view lines;
  // A failed write returns before the delete, so the work file stays for another try. Bytes
  // without a readable offset line are not written, and the file is still deleted.
  if (SplitWork(*bytes, &offset, &lines))
    QV_RETURN_IF_ERROR(WriteHistoryAt(fs, name, offset, lines));
  // The commit wrote it under this name, every other case variant gone.
  Status deleted = fs.Delete(work_name);
  return deleted.IsNotFound() ? Status::Ok() : deleted;
}

Status PutHistoryLines(DosFs& fs, const HistoryLines& lines, bool force) {
  std::unique_ptr<File> file;
  // Only read, unless it is forced: a run that finds the lines in place
  // changes nothing, even in a history it may not write.
  OpenMode mode = force ? OpenMode::kByteAccess : OpenMode::kRead;
  Status opened = fs.Open(files::kHistory, mode, &file);
  // A missing history is created only for lines that carry their own header; later ones would
  // start a file without its beginning.
  if (opened.IsNotFound() && lines.offset == 0) {
    mode = OpenMode::kCreate;
    opened = fs.Open(files::kHistory, mode, &file);
  }
  // Gone since the lines were made: nothing of it to mend.
  if (opened.IsNotFound()) return Status::Ok();
  QV_RETURN_IF_ERROR(opened);
  size_t from = 0;
  bool missing = false;
  Status status = FindMissing(*file, lines, &missing, &from);
  // The read-only handle is closed before the file is opened again for writing. A failure must
  // return at once, as file no longer holds an open file to close.
  if (status.ok() && missing && mode == OpenMode::kRead) {
    status = file->Close();
    file.reset();
    if (status.ok())
      status = fs.Open(files::kHistory, OpenMode::kByteAccess, &file);
    QV_RETURN_IF_ERROR(status);
  }
  if (status.ok() && missing)
    status = file->WriteAt(lines.offset + int64_t(from),
                           std::string_view(lines.bytes).substr(from));
  // Synced even when nothing was missing, since an earlier unforced call may have written the
  // lines without a sync.
  if (status.ok() && force) status = file->Sync();
  Status closed = file->Close();
  QV_RETURN_IF_ERROR(status);
  QV_RETURN_IF_ERROR(closed);
  // A history these lines started (or created just now) may be new to its
  // directory too.
  if (force && lines.offset == 0) return fs.SyncDirectoryOf(files::kHistory);
  return Status::Ok();
}

// On Corrupt, entries still holds the lines read before the bad one.
Status ReadHistory(DosFs& fs, const std::string& name,
                   std::vector<HistoryEntry>* entries) {
  entries->clear();
  std::optional<std::string> bytes;
  QV_RETURN_IF_ERROR(ReadWholeFile(fs, name, &bytes));
  if (!bytes || bytes->empty()) return Status::Ok();
  std::string_view rest(*bytes);
  const std::string header = HistoryHeader();
  if (!rest.starts_with(header))
    return Status::Corrupt(name + ": line 1 is not \"" + kHeader + "\"");
  rest.remove_prefix(header.size());
  entries->reserve(rest.size() / 40);
  HistoryEntry entry;
  for (size_t line = 2; !rest.empty(); ++line) {
    size_t end = rest.find(kCrLf);
    if (end == std::string_view::npos ||
        !ParseHistoryLine(rest.substr(0, end), &entry))
      return Status::Corrupt(name + ": line " + std::to_string(line) +
                             " is not a day of a door");
    entries->push_back(entry);
    rest.remove_prefix(end + 2);
  }
  return Status::Ok();
}

}  // namespace quorvel
