// The roll-up record, the test that a log still begins with what was
// rolled up, and the count of a log from its roll-up point.
#include "stats/log_rollup.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/durable_file.h"
#include "common/numbers.h"
#include "common/text.h"
#include "stats/files.h"
#include "stats/messages.h"

namespace quorvel {
namespace {

// The header a record is written with, and that of the first format, still
// read: the same without the history's lines.
constexpr char kHeader[] = "QUORVEL ROLL-UP 2";
constexpr char kFirstHeader[] = "QUORVEL ROLL-UP 1";
constexpr char kHistoryWord[] = "HISTORY ";
constexpr char kEnd[] = "END ";
constexpr int64_t kSample = 4096;
constexpr size_t kChunk = 64 * 1024;

std::string Hex64(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

std::string HexBytes(const std::string& bytes) {
  if (bytes.empty()) return "-";
  std::string text;
  for (unsigned char c : bytes) {
    static const char kDigits[] = "0123456789abcdef";
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ParseHexBytes(const std::string& text, std::string* bytes) {
  bytes->clear();
  if (text == "-") return true;
  if (text.empty() || text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    *bytes += char(high * 16 + low);
  }
  return true;
}

bool ParseHex64(const std::string& text, uint64_t* value) {
  if (text.size() != 16) return false;
  uint64_t v = 0;
  for (char c : text) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = v * 16 + uint64_t(d);
  }
  *value = v;
  return true;
}

bool ParseCount(const std::string& text, int64_t* value) {
  if (text.empty() || text.size() > 18) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// The words of a line, split at single spaces; the last takes the rest.
std::vector<std::string> Words(const std::string& line, size_t count) {
  std::vector<std::string> words;
  size_t from = 0;
  while (words.size() + 1 < count) {
    size_t space = line.find(' ', from);
    if (space == std::string::npos) break;
    words.push_back(line.substr(from, space - from));
    from = space + 1;
  }
  words.push_back(line.substr(from));
  return words;
}

bool ParsePoint(const std::string& line, RollUpPoint* point) {
  std::vector<std::string> w = Words(line, 6);
  return w.size() == 6 && ParseCount(w[0], &point->length) &&
         ParseHex64(w[1], &point->fingerprint) &&
         ParseHex64(w[2], &point->head) && ParseHex64(w[3], &point->tail) &&
         ParseHexBytes(w[4], &point->identity) && !w[5].empty() &&
         (point->log = w[5], true);
}

// Reads [offset, offset + n) of a file, less at its end.
Status ReadSpan(File& file, int64_t offset, int64_t n, std::string* bytes) {
  bytes->assign(size_t(n), '\0');
  size_t have = 0;
  while (have < bytes->size()) {
    size_t got = 0;
    QV_RETURN_IF_ERROR(file.ReadAt(offset + int64_t(have), bytes->data() + have,
                                   bytes->size() - have, &got));
    if (got == 0) break;
    have += got;
  }
  bytes->resize(have);
  return Status::Ok();
}

// The fingerprints of the first and the last bytes before length, and
// whether the last of them is a CR.
struct Samples {
  uint64_t head = kFingerprintStart;
  uint64_t tail = kFingerprintStart;
  bool ends_in_cr = false;
  bool whole = true;  // the file held all of them
};

Status ReadSamples(File& file, int64_t length, Samples* samples) {
  int64_t n = std::min(length, kSample);
  std::string head, tail;
  QV_RETURN_IF_ERROR(ReadSpan(file, 0, n, &head));
  QV_RETURN_IF_ERROR(ReadSpan(file, length - n, n, &tail));
  samples->whole = int64_t(head.size()) == n && int64_t(tail.size()) == n;
  samples->head = Fingerprint(kFingerprintStart, head.data(), head.size());
  samples->tail = Fingerprint(kFingerprintStart, tail.data(), tail.size());
  samples->ends_in_cr = !tail.empty() && tail.back() == '\r';
  return Status::Ok();
}

Status FingerprintOf(File& file, int64_t from, int64_t to, uint64_t before,
                     uint64_t* fingerprint, bool* whole) {
  std::string chunk;
  *fingerprint = before;
  *whole = true;
  for (int64_t at = from; at < to; at += int64_t(chunk.size())) {
    QV_RETURN_IF_ERROR(
        ReadSpan(file, at, std::min<int64_t>(to - at, kChunk), &chunk));
    if (chunk.empty()) {
      *whole = false;
      return Status::Ok();
    }
    *fingerprint = Fingerprint(*fingerprint, chunk.data(), chunk.size());
  }
  return Status::Ok();
}

// Whether the log still begins with what the point rolled up; sets where
// the count starts then.
Status StillBegins(DosFs& fs, File& file, const std::string& log_name,
                   const RollUpPoint& point, LogSpan* span, bool* begins) {
  *begins = false;
  int64_t length = 0;
  QV_RETURN_IF_ERROR(file.Length(&length));
  if (point.length <= 0 || length < point.length) return Status::Ok();
  Samples samples;
  QV_RETURN_IF_ERROR(ReadSamples(file, point.length, &samples));
  if (!samples.whole || samples.head != point.head ||
      samples.tail != point.tail)
    return Status::Ok();
  std::string identity = fs.Identify(log_name).id;
  if (identity.empty() || identity != point.identity) {
    // Another file, or one the host cannot tell: all of it is compared.
    uint64_t fingerprint = 0;
    bool whole = false;
    QV_RETURN_IF_ERROR(FingerprintOf(file, 0, point.length, kFingerprintStart,
                                     &fingerprint, &whole));
    if (!whole || fingerprint != point.fingerprint) return Status::Ok();
  }
  *begins = true;
  span->start = point.length;
  span->after_cr = samples.ends_in_cr;
  span->fingerprint = point.fingerprint;
  return Status::Ok();
}

// The start of the line lines_back lines before the log's last line in
// [span.start, span.end), and the fingerprint of the bytes before it, read
// again; same is false when the bytes read now are not those the scan read
// (the log changed meanwhile). Lines end as the scan ends them.
Status LineStartBack(File& file, const LogSpan& span, uint64_t base,
                     int lines_back, int64_t* line_start, uint64_t* before,
                     bool* same) {
  struct Start {
    int64_t at;
    uint64_t before;
  };
  // The starts of the last lines_back + 1 lines, the latest last.
  std::vector<Start> starts;
  std::string chunk;
  uint64_t h = base;
  // Where the next line starts once the byte at hand is seen.
  enum { kNone, kAfterCr, kStart } state = span.after_cr ? kAfterCr : kStart;
  char prev = span.after_cr ? '\r' : '\0';
  bool prev_lf_text = false;
  for (int64_t at = span.start; at < span.end;) {
    QV_RETURN_IF_ERROR(
        ReadSpan(file, at, std::min<int64_t>(span.end - at, kChunk), &chunk));
    if (chunk.empty()) break;
    for (char c : chunk) {
      if (state == kAfterCr && c == '\n') {
        state = kStart;
        prev = c;
        prev_lf_text = false;
      } else {
        if (state != kNone) {
          if (starts.size() > size_t(lines_back)) starts.erase(starts.begin());
          starts.push_back({at, h});
          state = kNone;
        }
        if (c != '\0') {  // a NUL is dropped: the bytes around it meet
          if (c == '\r' && !(prev == '\n' && prev_lf_text)) state = kAfterCr;
          prev_lf_text = c == '\n';
          prev = c;
        }
      }
      h = Fingerprint(h, &c, 1);
      ++at;
    }
  }
  *same = h == span.fingerprint && starts.size() == size_t(lines_back) + 1;
  if (*same) {
    *line_start = starts.front().at;
    *before = starts.front().before;
  }
  return Status::Ok();
}

// The log seen only up to a length: what a roll-up that stops there reads.
class CutLog : public File {
 public:
  CutLog(File& file, int64_t length) : file_(file), length_(length) {}
  Status Length(int64_t* length) override {
    QV_RETURN_IF_ERROR(file_.Length(length));
    *length = std::min(*length, length_);
    return Status::Ok();
  }
  Status ReadAt(int64_t offset, char* buf, size_t n, size_t* got) override {
    *got = 0;
    if (offset >= length_) return Status::Ok();
    return file_.ReadAt(offset, buf,
                        std::min<size_t>(n, size_t(length_ - offset)), got);
  }
  Status WriteAt(int64_t, std::string_view) override {
    return Status::IoError("the log is only read");
  }
  Status Sync() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }

 private:
  File& file_;
  int64_t length_;
};

class NoScreen : public Screen {
 public:
  void Write(std::string_view) override {}
  void WriteLine(std::string_view) override {}
  void MoveToColumn(int) override {}
  void FinishRow() override {}
};

// A log that ends inside a line or a use is rolled up only to the start of
// that use's tested line (or of that line): counted again up to there, so
// that the figures rolled up are those of exactly the bytes before the
// point. False when the log changed while it was read.
Status HoldBackOpenEnd(File& file, const std::vector<std::string>& keys,
                       const LogSpan& span, uint64_t base, LogDay* day,
                       bool* held) {
  *held = false;
  int64_t line_start = 0;
  uint64_t before = 0;
  bool same = false;
  QV_RETURN_IF_ERROR(LineStartBack(file, span, base, span.lines_after_tested,
                                   &line_start, &before, &same));
  if (!same) return Status::Ok();
  CutLog cut(file, line_start);
  LogSpan part = span;
  part.fingerprint = base;
  NoScreen quiet;
  QV_RETURN_IF_ERROR(ScanLogFile(cut, quiet, keys, LogScanOptions(),
                                 &day->rolled_uses, &part));
  if (part.fingerprint != before || part.end != line_start || part.open_end)
    return Status::Ok();
  *held = true;
  day->point.length = line_start;
  day->point.fingerprint = before;
  return Status::Ok();
}

}  // namespace

std::string RollUpRecordBytes(const std::vector<RollUpPoint>& points,
                              const std::optional<HistoryLines>& history) {
  std::string bytes = std::string(kHeader) + "\r\n";
  for (const RollUpPoint& p : points)
    bytes += std::to_string(p.length) + " " + Hex64(p.fingerprint) + " " +
             Hex64(p.head) + " " + Hex64(p.tail) + " " + HexBytes(p.identity) +
             " " + OneLine(p.log) + "\r\n";
  if (history)
    bytes += kHistoryWord + std::to_string(history->offset) + " " +
             std::to_string(history->bytes.size()) + "\r\n" + history->bytes;
  uint64_t check = Fingerprint(kFingerprintStart, bytes.data(), bytes.size());
  return bytes + kEnd + std::to_string(points.size()) + " " + Hex64(check) +
         "\r\n";
}

namespace {

// The history's section, from its line on: the offset, the count of bytes
// and those bytes, whole lines, up to the end line.
bool ParseHistorySection(const std::string& line, std::string_view after,
                         HistoryLines* history) {
  std::vector<std::string> w = Words(line.substr(sizeof kHistoryWord - 1), 2);
  int64_t size = 0;
  if (w.size() != 2 || !ParseCount(w[0], &history->offset) ||
      !ParseCount(w[1], &size) || size != int64_t(after.size()) ||
      !after.ends_with("\r\n"))
    return false;
  history->bytes.assign(after);
  return true;
}

}  // namespace

bool ParseRollUpRecord(const std::string& bytes,
                       std::vector<RollUpPoint>* points,
                       std::optional<HistoryLines>* history) {
  points->clear();
  std::optional<HistoryLines> lines;
  if (bytes.size() > kRollUpRecordLimit || bytes.size() < 2 ||
      bytes.substr(bytes.size() - 2) != "\r\n")
    return false;
  size_t end_line = bytes.rfind("\r\n", bytes.size() - 3);
  if (end_line == std::string::npos) return false;
  end_line += 2;
  std::vector<std::string> end =
      Words(bytes.substr(end_line, bytes.size() - 2 - end_line), 3);
  int64_t count = 0;
  uint64_t check = 0;
  if (end.size() != 3 || end[0] + " " != kEnd || !ParseCount(end[1], &count) ||
      !ParseHex64(end[2], &check) ||
      check != Fingerprint(kFingerprintStart, bytes.data(), end_line))
    return false;
  const std::string_view body(bytes.data(), end_line);
  size_t from = body.find("\r\n");
  if (from == std::string::npos) return false;
  const std::string_view header = body.substr(0, from);
  from += 2;
  const bool first_format = header == kFirstHeader;
  if (header != kHeader && !first_format) return false;
  while (from < body.size()) {
    size_t cr = body.find("\r\n", from);
    std::string line(body.substr(from, cr - from));
    from = cr + 2;
    if (!first_format && line.starts_with(kHistoryWord)) {
      lines.emplace();
      if (!ParseHistorySection(line, body.substr(from), &*lines)) return false;
      break;
    }
    RollUpPoint point;
    if (!ParsePoint(line, &point)) return false;
    points->push_back(point);
  }
  if (int64_t(points->size()) != count) return false;
  if (history) *history = std::move(lines);
  return true;
}

bool IsWholeRollUpRecord(const std::string& bytes) {
  std::vector<RollUpPoint> points;
  return ParseRollUpRecord(bytes, &points);
}

Status LoadRollUpRecord(DosFs& fs, Screen& screen,
                        std::vector<RollUpPoint>* points) {
  points->clear();
  bool present = false;
  QV_RETURN_IF_ERROR(FilePresent(fs, files::kRollUpRecord, &present));
  if (!present) {
    screen.WriteLine(msg::kRollUpMissing);
    return Status::Ok();
  }
  // No more than a record may hold is read: a longer file is no record.
  std::unique_ptr<File> file;
  QV_RETURN_IF_ERROR(fs.Open(files::kRollUpRecord, OpenMode::kRead, &file));
  std::string bytes;
  Status read = ReadSpan(*file, 0, int64_t(kRollUpRecordLimit) + 1, &bytes);
  Status closed = file->Close();
  QV_RETURN_IF_ERROR(read);
  QV_RETURN_IF_ERROR(closed);
  if (!ParseRollUpRecord(bytes, points)) {
    points->clear();
    screen.WriteLine(msg::kRollUpDamaged);
  }
  return Status::Ok();
}

void AddUses(const std::vector<DoorUse>& log_uses, std::vector<DoorUse>* sum) {
  for (size_t i = 0; i < log_uses.size() && i < sum->size(); ++i) {
    DoorUse& to = (*sum)[i];
    const DoorUse& from = log_uses[i];
    to.uses = SaturatingAdd(to.uses, from.uses);
    to.time = SaturatingAdd(to.time, from.time);
    if (to.limit == 0) to.limit = from.limit;
    for (int32_t figure : {to.uses, to.time})
      if (to.limit == 0 && (figure == kLongMax || figure == kLongMin))
        to.limit = figure;
  }
}

std::vector<RollUpPoint> KeepOthers(const std::vector<RollUpPoint>& old_points,
                                    std::vector<RollUpPoint> new_points) {
  const size_t read = new_points.size();
  for (const RollUpPoint& old : old_points) {
    bool kept = false;
    for (size_t i = 0; i < read; ++i)
      kept |= UpperAscii(new_points[i].log) == UpperAscii(old.log);
    if (!kept) new_points.push_back(old);
  }
  return new_points;
}

Status CountLogDay(DosFs& fs, Screen& screen, const std::string& log_name,
                   const std::vector<std::string>& keys,
                   const std::vector<RollUpPoint>& points, bool roll_up,
                   LogDay* day) {
  LogSpan span;
  std::unique_ptr<File> file;
  QV_RETURN_IF_ERROR(fs.Open(log_name, OpenMode::kRead, &file));
  const std::string upper_name = UpperAscii(log_name);
  // The point this run starts from: the log's own, when it still begins
  // with what was rolled up, else its start.
  RollUpPoint from;
  from.log = log_name;
  for (const RollUpPoint& point : points) {
    if (UpperAscii(point.log) != upper_name) continue;
    bool begins = false;
    QV_RETURN_IF_ERROR(StillBegins(fs, *file, log_name, point, &span, &begins));
    if (begins) from = point;
    if (!begins) span = LogSpan();
    break;
  }
  const uint64_t base = span.fingerprint;
  span.take_fingerprint = roll_up;
  LogScanOptions options;
  options.body = DoorKeyMatcher::BodyNamed(std::getenv("QUORVEL_SCAN_BODY"));
  QV_RETURN_IF_ERROR(
      ScanLogFile(*file, screen, keys, options, &day->uses, &span));
  day->rolled_uses = day->uses;
  if (!roll_up) return file->Close();
  RollUpPoint& next = day->point;
  next.log = log_name;
  next.length = span.end;
  next.fingerprint = span.fingerprint;
  next.identity = fs.Identify(log_name).id;
  if (span.open_end) {
    bool held = false;
    QV_RETURN_IF_ERROR(HoldBackOpenEnd(*file, keys, span, base, day, &held));
    if (!held) {
      // The log changed while it was read, or its end could not be told:
      // nothing of it is rolled up this time, and its point stays.
      day->rolled_uses.assign(keys.size(), DoorUse());
      next = from;
      return file->Close();
    }
  }
  Samples samples;
  QV_RETURN_IF_ERROR(ReadSamples(*file, next.length, &samples));
  next.head = samples.head;
  next.tail = samples.tail;
  if (!samples.whole) next.identity.clear();
  return file->Close();
}

}  // namespace quorvel
