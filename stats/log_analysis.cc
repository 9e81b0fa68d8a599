// The log analysis: the fast scan, the plain scan it is checked against, the
// follow-up line's time value and the progress.
#include "stats/log_analysis.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "common/numbers.h"
#include "common/text.h"
#include "stats/messages.h"

namespace quorvel {
namespace {

constexpr int kProgressColumn = 28;
constexpr char kSpent[] = "(SPENT";
constexpr size_t kFieldLength = 8;
// The field starts seven characters after the "(" of "(SPENT": "(SPENT"
// then one character, then eight.
constexpr size_t kFieldOffset = 7;
constexpr size_t kSpentSpan = kFieldOffset + kFieldLength;
// A follow-up line without "(SPENT" gives positions 7 to 14.
constexpr size_t kPlainFieldEnd = 14;
constexpr size_t kPage = 4096;
constexpr char kLf = '\n';
constexpr char kEof = '\x1a';

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a number text that is a whole number (skipped characters
// aside: an optional sign, digits, then the end or a character that cannot
// continue a number), or false for one that may have a fraction or an
// exponent. Six characters at most: no overflow.
bool WholeValue(std::string_view text, int32_t* value) {
  auto skipped = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  };
  size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && skipped(text[i])) ++i;
  };
  skip();
  bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  int32_t whole = 0;
  for (skip(); i < text.size() && IsDigit(text[i]); skip())
    whole = whole * 10 + (text[i++] - '0');
  if (i < text.size()) {
    char c = text[i];
    if (c == '.' || c == 'E' || c == 'e' || c == 'D' || c == 'd') return false;
  }
  *value = negative ? -whole : whole;
  return true;
}

// Characters 1-2, 4-5 and 7-8 of the (up to) eight characters of a time
// field, joined.
std::string_view FieldDigits(std::string_view field, char (&digits)[8]) {
  size_t n = 0;
  for (size_t i = 0; i < field.size() && i < kFieldLength; ++i)
    if (i != 2 && i != 5) digits[n++] = field[i];
  return std::string_view(digits, n);
}

// The time value of a field added to the accumulator, as the rules read it.
int32_t AddFieldValuePlainly(int32_t accumulator, std::string_view field) {
  char digits[kFieldLength];
  return AddRounded(accumulator, NumberValue(FieldDigits(field, digits)));
}

// The value of a field whose characters 1-2, 4-5 and 7-8 are digits (as
// "hh:mm:ss" has them), read in place, or false.
bool ClockValue(std::string_view field, int32_t* value) {
  if (field.size() != kFieldLength || !IsDigit(field[0])) return false;
  constexpr size_t kPlaces[] = {0, 1, 3, 4, 6, 7};
  int32_t whole = 0;
  bool digits = true;
  for (size_t i : kPlaces) {
    char c = field[i];
    digits = digits & IsDigit(c);
    whole = whole * 10 + (c - '0');
  }
  *value = whole;
  return digits;
}

// The same, with whole numbers read without the general number reader. A
// field without a digit among its characters 1-2, 4-5 and 7-8 (most
// follow-up lines that are no "(Spent" line) adds 0.
int32_t AddFieldValue(int32_t accumulator, std::string_view field) {
  int32_t whole = 0;
  if (ClockValue(field, &whole)) return SaturatingAdd(accumulator, whole);
  if (field.size() == kFieldLength) {
    bool digit = false;
    for (size_t i : {0, 1, 3, 4, 6, 7}) digit = digit | IsDigit(field[i]);
    if (!digit) return accumulator;
  }
  char digits[kFieldLength];
  std::string_view text = FieldDigits(field, digits);
  if (WholeValue(text, &whole)) return SaturatingAdd(accumulator, whole);
  return AddRounded(accumulator, NumberValue(text));
}

// Where "(SPENT" first is in a line, case-blind (a line of the fast scan
// may not be upper-cased), or npos. Each "(" is found with memchr.
size_t FindSpent(std::string_view line) {
  constexpr size_t kLength = sizeof kSpent - 1;
  const char* text = line.data();
  size_t n = line.size();
  for (size_t p = 0; n >= kLength && p <= n - kLength; ++p) {
    const void* open = std::memchr(text + p, '(', n - kLength + 1 - p);
    if (open == nullptr) break;
    p = size_t(static_cast<const char*>(open) - text);
    // "SPEN" as one word, its 20h bits dropped, then the "T".
    uint32_t here, spen;
    std::memcpy(&here, text + p + 1, sizeof here);
    std::memcpy(&spen, kSpent + 1, sizeof spen);
    if ((here & 0xDFDFDFDFu) == spen && (text[p + 5] & ~0x20) == kSpent[5])
      return p;
  }
  return std::string_view::npos;
}

// The eight characters after the first "(SPENT" of a line (case-blind), or
// positions 7 to 14 when it has none. Number reading is case-blind too.
std::string_view TimeField(std::string_view line) {
  size_t p = FindSpent(line);
  size_t start = p == std::string_view::npos ? kPlainFieldEnd - kFieldLength
                                             : p + kFieldOffset;
  if (start >= line.size()) return {};
  return line.substr(start, kFieldLength);
}

void ShowProgress(Screen& screen, int percent) {
  char text[16];
  std::snprintf(text, sizeof text, "%3d%%", percent);
  screen.MoveToColumn(kProgressColumn);
  screen.Write(text);
}

// The progress row. The percentage is worked out only when the characters
// read reach the count at which the shown value next changes.
class Progress {
 public:
  Progress(Screen& screen, int64_t log_length)
      : screen_(screen), log_length_(log_length) {}

  void Count(int64_t line_length) { CountTo(read_ + line_length); }

  // Characters read in all, and the count at which the shown value may
  // next change (a caller may count on its own up to that).
  int64_t read() const { return read_; }
  int64_t next_change() const { return next_change_; }
  void CountTo(int64_t read) {
    read_ = read;
    if (read_ >= next_change_) Show();
  }

  void Done() {
    screen_.MoveToColumn(kProgressColumn);
    screen_.WriteLine(msg::kDone);
  }

 private:
  void Show() {
    int percent = ProgressPercent(read_, log_length_);
    // Rewriting the same four characters would change nothing on the row.
    if (percent != shown_) ShowProgress(screen_, shown_ = percent);
    next_change_ = NextChange(percent);
  }

  // The least count above read_ whose percentage differs from percent.
  int64_t NextChange(int percent) const {
    if (percent >= 999) return INT64_MAX;
    int64_t same = read_, step = 1;
    while (ProgressPercent(same + step, log_length_) == percent) {
      if (step > (INT64_MAX - same) / 2) return INT64_MAX;
      same += step;
      step *= 2;
    }
    int64_t differs = same + step;
    while (differs - same > 1) {
      int64_t mid = same + (differs - same) / 2;
      (ProgressPercent(mid, log_length_) == percent ? same : differs) = mid;
    }
    return differs;
  }

  Screen& screen_;
  int64_t log_length_;
  int64_t read_ = 0;
  int64_t next_change_ = 0;
  int shown_ = -1;
};

bool AtLimit(int32_t figure) {
  return figure == kLongMax || figure == kLongMin;
}

// Notes the limit a figure of the door stands at, the first time one does
// (the uses before the time where both reach one at once).
void NoteLimit(DoorUse* use) {
  if (use->limit != 0) return;
  if (AtLimit(use->uses)) {
    use->limit = use->uses;
  } else if (AtLimit(use->time)) {
    use->limit = use->time;
  }
}

// Uses only grow; the time's limit was noted when the time reached it.
void AddUse(DoorUse* use) {
  if (use->uses == kLongMax) return;
  if (++use->uses == kLongMax) NoteLimit(use);
}

// Read area of the fast scan: page-aligned (the kernel copies into it
// fastest), with room before it for the unfinished line of the last read
// and after it for the filter's reads past the end.
class ScanBuffer {
 public:
  ScanBuffer(size_t carry_room, size_t read_size)
      : front_((carry_room + kPage - 1) / kPage * kPage),
        size_(front_ + read_size + kTextSlack),
        base_(static_cast<char*>(
            ::operator new(size_, std::align_val_t(kPage)))) {
    std::memset(base_, 0, size_);
  }
  ~ScanBuffer() { ::operator delete(base_, std::align_val_t(kPage)); }
  ScanBuffer(const ScanBuffer&) = delete;
  ScanBuffer& operator=(const ScanBuffer&) = delete;

  char* read_area() const { return base_ + front_; }

 private:
  size_t front_;
  size_t size_;
  char* base_;
};

// Drops the NUL bytes of text in place; gives the new length.
size_t DropNuls(char* text, size_t n) {
  return size_t(std::remove(text, text + n, '\0') - text);
}

// The fast scan. Each read is cut at a 1Ah and rid of NULs in place, and
// upper-cased where the filter body needs it; keys and "(SPENT" are found
// case-blind.
// All keys are found in the whole read at once; then the lines are walked.
// A line longer than the room before the read area is taken in parts that
// overlap by the longest key, so no key or time field is cut.
class FastScan {
 public:
  FastScan(File* file, Screen& screen, int64_t log_length,
           const std::vector<std::string>& keys, const LogScanOptions& options,
           std::vector<DoorUse>* uses, LogSpan* span)
      : file_(file),
        span_(span),
        matcher_(keys, options.body),
        progress_(screen, log_length),
        uses_(uses),
        read_size_(std::max<size_t>(options.read_size, 1)),
        plain_keys_(std::none_of(keys.begin(), keys.end(),
                                 [](const std::string& key) {
                                   return key.find_first_of("\r\n") !=
                                          std::string::npos;
                                 })),
        overlap_(std::max(matcher_.longest_key(), kSpentSpan)),
        carry_room_(std::max(read_size_ / 4, 2 * overlap_)),
        buffer_(carry_room_, read_size_),
        // A word more, for NextCrNear.
        crs_(new uint64_t[(carry_room_ + read_size_ + 63) / 64 + 1]()),
        ends_before_(new uint32_t[(carry_room_ + read_size_ + 63) / 64]) {
    offset_ = span_->start;
    skip_lf_ = span_->after_cr;
    span_->end = offset_;
  }

  Status Run() {
    for (bool last = false; !last;) {
      size_t got = 0;
      QV_RETURN_IF_ERROR(Read(&got));
      char* data = buffer_.read_area() - carry_;
      if (Find(data, carry_ + got)) {
        raw_bytes_ = raw_bytes_ || got > 0;
      } else {
        got = Clean(buffer_.read_area(), got);
        Find(data, carry_ + got);
      }
      last = end_;
      Walk(data, carry_ + got, last);
    }
    // A log of NULs alone still reads as one empty line.
    if (!tested_any_ && raw_bytes_) progress_.Count(0);
    progress_.Done();
    span_->open_end = unterminated_ || pending_ != 0;
    span_->lines_after_tested = lines_after_tested_;
    return Status::Ok();
  }

 private:
  Status Read(size_t* got) {
    QV_RETURN_IF_ERROR(
        file_->ReadAt(offset_, buffer_.read_area(), read_size_, got));
    if (span_->take_fingerprint) Note(buffer_.read_area(), *got);
    offset_ += int64_t(*got);
    end_ = *got < read_size_;
    return Status::Ok();
  }

  // Takes the raw bytes of a read, up to the log's first 1Ah, into the
  // span's end and fingerprint. NUL bytes at the very end are left out of
  // both: they may be a write in progress that fills them in later.
  void Note(const char* area, size_t got) {
    if (eof_noted_) return;
    size_t n = got;
    if (const void* eof = std::memchr(area, kEof, got)) {
      n = size_t(static_cast<const char*>(eof) - area);
      eof_noted_ = true;
    }
    size_t text = n;
    while (text > 0 && area[text - 1] == '\0') --text;
    if (text == 0) {
      nul_tail_ = Fingerprint(
          nul_tail_length_ > 0 ? nul_tail_ : span_->fingerprint, area, n);
      nul_tail_length_ += int64_t(n);
      return;
    }
    // The NULs held back so far are text now that a byte follows them.
    if (nul_tail_length_ > 0) span_->fingerprint = nul_tail_;
    span_->fingerprint = Fingerprint(span_->fingerprint, area, text);
    span_->end = offset_ + int64_t(text);
    nul_tail_ = Fingerprint(span_->fingerprint, area + text, n - text);
    nul_tail_length_ = int64_t(n - text);
  }

  // Cuts a read at its first 1Ah (what follows is never used) and rids it
  // of NULs in place; gives its new length. Upper-casing leaves NUL and 1Ah
  // as they are.
  size_t Clean(char* area, size_t got) {
    if (const void* eof = std::memchr(area, kEof, got)) {
      got = size_t(static_cast<const char*>(eof) - area);
      end_ = true;
    }
    raw_bytes_ = raw_bytes_ || got > 0;
    return DropNuls(area, got);
  }

  // Finds the keys and the line ends of data[0, n); false when it holds a
  // NUL or a 1Ah (and nothing is found).
  bool Find(char* data, size_t n) {
    // The filter bodies read past the end; there they must meet no byte
    // that tells of lines.
    std::memset(data + n, ' ', kTextSlack);
    matches_.clear();
    marks_ = {crs_.get(), ends_before_.get()};
    return matcher_.FindAll(data, n, &matches_, &marks_);
  }

  // The bytes in data[0, p) that end lines: the CRs, and the LFs right
  // after them.
  size_t EndsBefore(const char* data, size_t p) const {
    size_t w = p / 64;
    size_t ends = ends_before_[w];
    uint64_t crs = crs_[w] & ((uint64_t(1) << (p % 64)) - 1);
    for (; crs != 0; crs &= crs - 1) {
      size_t c = w * 64 + size_t(std::countr_zero(crs));
      ends += 1 + (data[c + 1] == kLf);
    }
    return ends;
  }

  size_t NextCr(size_t from, size_t to) const {
    return quorvel::NextCr(crs_.get(), from, to);
  }
  size_t NextCrNear(size_t from, size_t to) const {
    return quorvel::NextCrNear(crs_.get(), from, to);
  }
  size_t PrevCr(size_t p) const { return quorvel::PrevCr(crs_.get(), p); }

  // The first CR in [from, to) (from at least 1) right after an LF that no
  // CR just before took: such a CR may be text of its line. Or to.
  size_t NextLoneLfCr(const char* data, size_t from, size_t to) const {
    if (!marks_.lone_lf_cr) return to;
    for (size_t c = NextCr(from, to); c < to; c = NextCr(c + 1, to))
      if (data[c - 1] == kLf && (c < 2 || data[c - 2] != '\r')) return c;
    return to;
  }

  // Where the next line (or the rest of the current one) starts.
  struct Cursor {
    size_t line_start;  // in data; a continued line starts at 0
    size_t counted;     // bytes of the line before this are counted
  };

  void Walk(char* data, size_t n, bool last) {
    next_match_ = 0;
    Cursor at{0, in_line_ ? carry_ : 0};
    if (skip_lf_ && n > 0) {
      skip_lf_ = false;
      if (data[0] == kLf) at = {1, 1};
    }
    carry_ = 0;
    for (;;) {
      if (!in_line_ && pending_ == 0 && matcher_.empty_keys() == 0) {
        DoorLines(data, n, &at);
        PlainLines(data, n, &at);
      }
      size_t end = LineEnd(data, n, at);
      if (end < n) {
        EndLine(data, at, end);
        at.line_start = at.counted = end + 1;
        if (end + 1 < n && data[end + 1] == kLf)
          at.line_start = at.counted = end + 2;
        if (end + 1 == n && !last) skip_lf_ = true;
        continue;
      }
      if (last) {
        unterminated_ = in_line_ || at.line_start < n;
        if (unterminated_) EndLine(data, at, n);
        return;
      }
      KeepRest(data, n, at);
      return;
    }
  }

  // The common case in one loop: from at on, each door line with its
  // follow-up lines and the lines without a key before it, while all of
  // them end in this read, every CR ends a line, no key holds a CR or an LF
  // (so a key lies in the line it starts in) and the progress shows no new
  // value among them. Stops at the first door line that is not such a case,
  // for the general walk.
  void DoorLines(const char* data, size_t n, Cursor* at) {
    size_t pos = at->line_start;
    // A CR right after an LF that begins the read's first line is text; the
    // lone-LF mark does not see it.
    if (!plain_keys_ || marks_.lone_lf_cr || pos < 2 || pos >= n ||
        at->counted != pos)
      return;
    const KeyMatch* match = matches_.data() + next_match_;
    const KeyMatch* const last = matches_.data() + matches_.size();
    while (match != last && match->start < pos) ++match;
    // The characters counted up to an anchor line start are known; those up
    // to a later line end are at most as many more as lie between them,
    // and fewer by the line ends and the follow-up lines among them.
    Anchor anchor{pos, progress_.read(), EndsBefore(data, pos), 0};
    const int64_t next_change = progress_.next_change();
    size_t safe = anchor.SafeBefore(next_change);
    // The CR that ends the last follow-up line taken; the next line starts
    // after it, or after the LF right after it (pos is the CR's place + 1).
    size_t last_cr = SIZE_MAX;
    auto line_start = [&] {
      return last_cr == SIZE_MAX ? pos : LineAfter(data, last_cr);
    };
    int follow_ups = 0;  // of the last door line
    while (match != last) {
      // n when the line does not end in this read: then no follow-up line
      // is found either.
      size_t end = NextCrNear(match->start, n);
      uint64_t doors = 0;
      const KeyMatch* next = match;
      for (; next != last && next->start < end; ++next) doors |= next->doors;
      int64_t counted = -1;
      if (end >= safe) {
        size_t start = LineStart(data, line_start(), match->start);
        counted = anchor.CountedAt(start, EndsBefore(data, start)) +
                  int64_t(end - start);
        if (counted >= next_change) break;
      }
      // Follow-up line j ends at crs[j + 1]; every CR ends a line, so one
      // is found from the last without reading the text.
      size_t crs[65];
      crs[0] = end;
      int k = 0;
      uint64_t d = doors;
      for (; d != 0; d &= d - 1, ++k) {
        crs[k + 1] = NextCrNear(crs[k] + 1, n);
        // Past the line marks, a line start is not looked up.
        if (crs[k + 1] + 2 >= n) break;
      }
      if (d != 0) break;
      k = 0;
      for (d = doors; d != 0; d &= d - 1, ++k) {
        DoorUse& use = (*uses_)[size_t(std::countr_zero(d))];
        AddUse(&use);
        size_t begin = LineAfter(data, crs[k]);
        std::string_view line(data + begin, crs[k + 1] - begin);
        AddTimeTo(&use, TimeField(line));
        anchor.skipped += line.size();
      }
      follow_ups = k;
      last_cr = crs[k];
      pos = last_cr + 1;
      if (counted >= 0) {
        size_t start = line_start();
        anchor = {start, counted, EndsBefore(data, start), 0};
        safe = anchor.SafeBefore(next_change);
      }
      // No key starts on an LF: the matches from pos on are of later lines.
      for (match = next; match != last && match->start < pos;) ++match;
    }
    if (last_cr == SIZE_MAX) return;
    pos = line_start();
    progress_.CountTo(anchor.CountedAt(pos, EndsBefore(data, pos)));
    tested_any_ = true;
    lines_after_tested_ = follow_ups;
    next_match_ = size_t(match - matches_.data());
    at->line_start = at->counted = pos;
  }

  // A line start of the walk, and the characters counted up to it.
  struct Anchor {
    size_t pos;
    int64_t counted;
    size_t ends;     // line-end bytes before pos
    size_t skipped;  // characters of follow-up lines after pos, so far

    // The first position whose line may end with count at least limit.
    size_t SafeBefore(int64_t limit) const {
      int64_t room = limit - counted;
      return room <= 0 ? pos : pos + size_t(std::min<int64_t>(room, 1 << 30));
    }
    // Up to a line start p after pos that has ends line-end bytes before
    // it, the follow-up lines before it taken as skipped.
    int64_t CountedAt(size_t p, size_t ends_at) const {
      return counted + int64_t(p - pos) - int64_t(ends_at - ends) -
             int64_t(skipped);
    }
  };

  // The start of the line after the one that the CR at cr ends.
  static size_t LineAfter(const char* data, size_t cr) {
    return cr + 1 + (data[cr + 1] == kLf);
  }

  // The start of the line that holds position p, pos or after it (pos
  // starts a line).
  size_t LineStart(const char* data, size_t pos, size_t p) const {
    if (p <= pos) return pos;
    size_t w = (p - 1) / 64, first = pos / 64;
    uint64_t bits = crs_[w] & (~uint64_t(0) >> (63 - (p - 1) % 64));
    while (bits == 0) {
      if (w == first) return pos;
      bits = crs_[--w];
    }
    size_t cr = w * 64 + 63 - size_t(std::countl_zero(bits));
    return cr < pos ? pos : LineAfter(data, cr);
  }

  // Takes the tested lines from at on that no key can be in, up to the
  // line where the next match starts or the last whole line of the read:
  // they only count towards the progress, all at once where the shown
  // value does not change among them.
  void PlainLines(const char* data, size_t n, Cursor* at) {
    while (next_match_ < matches_.size() &&
           matches_[next_match_].start < at->line_start)
      ++next_match_;
    size_t next_key =
        next_match_ < matches_.size() ? matches_[next_match_].start : SIZE_MAX;
    // Whether an LF goes with the read's last CR is for the general walk.
    if (n == 0) return;
    size_t limit = std::min(next_key, n - 1);
    size_t first = NextCr(at->counted, limit);
    if (first == limit) return;
    // A CR after an LF of the line is text: the lines around it are left
    // to the general walk.
    if (first != at->line_start && data[first - 1] == kLf) return;
    size_t stop = NextLoneLfCr(data, first + 1, limit);
    size_t last = PrevCr(stop);
    int64_t read =
        progress_.read() + int64_t(last - at->counted) -
        int64_t(EndsBefore(data, last) - EndsBefore(data, at->counted));
    if (read >= progress_.next_change())
      read = LineByLine(data, first, stop, at->counted);
    progress_.CountTo(read);
    tested_any_ = true;
    at->line_start = at->counted = last + 1 + (data[last + 1] == kLf);
  }

  // The characters read after the lines that end at the CRs from first to
  // before stop, taken one by one so that each value the progress passes
  // is shown.
  int64_t LineByLine(const char* data, size_t first, size_t stop,
                     size_t counted) {
    int64_t read = progress_.read(), next_change = progress_.next_change();
    for (size_t c = first; c < stop; c = NextCr(c + 1, stop)) {
      read += int64_t(c - counted);
      if (read >= next_change) {
        progress_.CountTo(read);
        next_change = progress_.next_change();
      }
      counted = c + 1 + (data[c + 1] == kLf);
    }
    return read;
  }

  // The CR that ends the line, or n. A CR right after an LF of the line's
  // text is text; CRs before at.counted were judged before.
  size_t LineEnd(const char* data, size_t n, const Cursor& at) const {
    for (size_t c = NextCr(at.counted, n); c < n; c = NextCr(c + 1, n))
      if (c == at.line_start || data[c - 1] != kLf) return c;
    return n;
  }

  // Takes the rest of a read that holds no line end: a short rest waits for
  // the next read whole; a long one is used up but for the overlap.
  void KeepRest(char* data, size_t n, const Cursor& at) {
    size_t rest = n - at.line_start;
    if (!in_line_ && rest <= carry_room_) {
      Carry(data + at.line_start, rest);
      return;
    }
    PartOfLine(data, at, n);
    Carry(data + n - overlap_, overlap_);
  }

  void Carry(const char* from, size_t n) {
    std::memmove(buffer_.read_area() - n, from, n);
    carry_ = n;
  }

  // The first part of a line fixes whether it is a tested line or the
  // follow-up line of the lowest door still owed one.
  void BeginLine() {
    // Lines that owe and lines that do not alternate: no branch.
    follow_up_door_ = std::countr_zero(pending_) | -int(pending_ == 0);
    pending_ &= pending_ - 1;
    line_mask_ = 0;
    line_length_ = 0;
    time_done_ = false;
  }

  // A part of a long line, from at.line_start to the end of the read.
  void PartOfLine(const char* data, const Cursor& at, size_t end) {
    std::string_view part(data + at.line_start, end - at.line_start);
    if (!in_line_) {
      BeginLine();
      plain_field_ = part.substr(0, kPlainFieldEnd);
    }
    in_line_ = true;
    line_length_ += int64_t(end - at.counted);
    if (follow_up_door_ < 0) {
      line_mask_ |= MatchesIn(at.line_start, end);
      return;
    }
    if (time_done_) return;
    size_t p = FindSpent(part);
    // A field cut by the end of the read lies in the overlap: next time.
    if (p == std::string_view::npos || p + kSpentSpan > part.size()) return;
    AddTime(part.substr(p + kFieldOffset, kFieldLength));
  }

  void EndLine(const char* data, const Cursor& at, size_t end) {
    if (!in_line_) BeginLine();
    bool continued = in_line_;
    in_line_ = false;
    int64_t length = line_length_ + int64_t(end - at.counted);
    std::string_view part(data + at.line_start, end - at.line_start);
    if (follow_up_door_ >= 0) {
      ++lines_after_tested_;
      if (time_done_) return;
      // A long line without "(SPENT" takes its field from its start.
      bool from_start = continued && FindSpent(part) == std::string_view::npos;
      AddTime(TimeField(from_start ? plain_field_ : part));
      return;
    }
    tested_any_ = true;
    lines_after_tested_ = 0;
    progress_.Count(length);
    if (length == 0) return;
    uint64_t mask =
        line_mask_ | MatchesIn(at.line_start, end) | matcher_.empty_keys();
    for (uint64_t m = mask; m != 0; m &= m - 1)
      AddUse(&(*uses_)[size_t(std::countr_zero(m))]);
    pending_ = mask;
  }

  void AddTime(std::string_view field) {
    time_done_ = true;
    AddTimeTo(&(*uses_)[size_t(follow_up_door_)], field);
  }

  // A time that does not change leaves the limit as the last use noted it.
  static void AddTimeTo(DoorUse* use, std::string_view field) {
    int32_t time = AddFieldValue(use->time, field);
    if (time == use->time) return;
    use->time = time;
    NoteLimit(use);
  }

  // The doors whose keys lie wholly in data[start, end).
  uint64_t MatchesIn(size_t start, size_t end) {
    while (next_match_ < matches_.size() && matches_[next_match_].start < start)
      ++next_match_;
    uint64_t mask = 0;
    for (; next_match_ < matches_.size() && matches_[next_match_].start < end;
         ++next_match_) {
      const KeyMatch& m = matches_[next_match_];
      if (m.end <= end) mask |= m.doors;
    }
    return mask;
  }

  File* file_;
  LogSpan* span_;
  bool eof_noted_ = false;
  // The fingerprint taken on over the NULs at the end of what was read,
  // and how many they are.
  uint64_t nul_tail_ = 0;
  int64_t nul_tail_length_ = 0;
  bool unterminated_ = false;  // the last line has no line end
  int lines_after_tested_ = 0;
  DoorKeyMatcher matcher_;
  Progress progress_;
  std::vector<DoorUse>* uses_;
  size_t read_size_;
  bool plain_keys_;  // no key holds a CR or an LF
  size_t overlap_;
  size_t carry_room_;
  ScanBuffer buffer_;
  std::vector<KeyMatch> matches_;
  // The line ends of the read, as the matcher notes them.
  std::unique_ptr<uint64_t[]> crs_;
  std::unique_ptr<uint32_t[]> ends_before_;
  SliceMarks marks_{};
  size_t next_match_ = 0;
  int64_t offset_ = 0;
  bool end_ = false;        // the file's end or its first 1Ah is read
  bool raw_bytes_ = false;  // a byte before the end was read
  size_t carry_ = 0;        // bytes kept before the read area
  bool skip_lf_ = false;    // the last read ended on a line's CR
  bool tested_any_ = false;
  uint64_t pending_ = 0;  // doors owed a follow-up line
  // The current line, while it spans reads.
  bool in_line_ = false;
  int follow_up_door_ = -1;  // -1 for a tested line
  uint64_t line_mask_ = 0;
  int64_t line_length_ = 0;
  bool time_done_ = false;
  std::string plain_field_;  // its first 14 characters
};

class PlainScan {
 public:
  PlainScan(TextReader* reader, const std::vector<std::string>& keys,
            std::vector<DoorUse>* uses)
      : reader_(reader), uses_(uses) {
    for (const std::string& key : keys) upper_keys_.push_back(UpperAscii(key));
  }

  // Tests one line against every door in list order; each door it names
  // takes the next line of the log as its follow-up line.
  void MatchLine(const std::string& line) {
    if (line.empty()) return;
    std::string upper = UpperAscii(line);
    for (size_t i = 0; i < upper_keys_.size(); ++i) {
      if (upper.find(upper_keys_[i]) == std::string::npos) continue;
      DoorUse& use = (*uses_)[i];
      AddUse(&use);
      // With no line left, the use counts without time.
      if (!reader_->AtEnd()) {
        use.time = AddTimeValue(use.time, reader_->ReadLine());
        NoteLimit(&use);
      }
    }
  }

 private:
  TextReader* reader_;
  std::vector<std::string> upper_keys_;
  std::vector<DoorUse>* uses_;
};

template <typename Scan>
Status OpenAndScan(DosFs& fs, Screen& screen, const std::string& log_name,
                   const std::vector<std::string>& keys,
                   std::vector<DoorUse>* uses, Scan scan) {
  uses->assign(keys.size(), DoorUse());
  std::unique_ptr<File> file;
  QV_RETURN_IF_ERROR(fs.Open(log_name, OpenMode::kRead, &file));
  int64_t log_length = 0;
  QV_RETURN_IF_ERROR(file->Length(&log_length));
  screen.Write(msg::kAnalyzing);
  QV_RETURN_IF_ERROR(scan(file.get(), log_length));
  return file->Close();
}

}  // namespace

uint64_t Fingerprint(uint64_t before, const char* bytes, size_t n) {
  uint64_t h = before;
  for (size_t i = 0; i < n; ++i) {
    h ^= uint8_t(bytes[i]);
    h *= 0x100000001b3u;
  }
  return h;
}

int32_t AddTimeValue(int32_t accumulator, std::string_view follow_up) {
  return AddFieldValuePlainly(accumulator, TimeField(UpperAscii(follow_up)));
}

int ProgressPercent(int64_t characters_read, int64_t log_length) {
  if (log_length <= 0 || characters_read <= 0) return 0;
  // Exact for a log of any length, without a type wider than 64 bits: read
  // = whole * length + rest, and rest * 100 / length is taken at once where
  // rest * 100 fits in 64 bits (any log under 2^57 bytes). Else it is found
  // by adding the rest a hundred times, modulo the length; both stay below
  // 2^63, so no sum overflows.
  const uint64_t length = uint64_t(log_length);
  const uint64_t whole = uint64_t(characters_read) / length;
  const uint64_t rest = uint64_t(characters_read) % length;
  if (whole >= 10) return 999;
  uint64_t quotient = whole * 100, remainder = 0;
  if (rest <= UINT64_MAX / 100) {
    quotient += rest * 100 / length;
    remainder = rest * 100 % length;
  } else {
    for (int i = 0; i < 100; ++i) {
      remainder += rest;
      if (remainder >= length) {
        remainder -= length;
        ++quotient;
      }
    }
  }
  // A half goes to the even neighbour.
  const uint64_t short_of_next = length - remainder;
  if (remainder > short_of_next ||
      (remainder == short_of_next && quotient % 2 != 0))
    ++quotient;
  return quotient > 999 ? 999 : int(quotient);
}

Status AnalyzeLog(DosFs& fs, Screen& screen, const std::string& log_name,
                  const std::vector<std::string>& keys,
                  std::vector<DoorUse>* uses) {
  LogScanOptions options;
  options.body = DoorKeyMatcher::BodyNamed(std::getenv("QUORVEL_SCAN_BODY"));
  return AnalyzeLogWith(fs, screen, log_name, keys, options, uses);
}

Status AnalyzeLogWith(DosFs& fs, Screen& screen, const std::string& log_name,
                      const std::vector<std::string>& keys,
                      const LogScanOptions& options, std::vector<DoorUse>* uses,
                      LogSpan* span) {
  // A door is a bit of a 64-bit set; the door list holds at most 50.
  if (keys.size() > 64 && span == nullptr)
    return AnalyzeLogPlainly(fs, screen, log_name, keys, uses);
  std::unique_ptr<File> file;
  QV_RETURN_IF_ERROR(fs.Open(log_name, OpenMode::kRead, &file));
  LogSpan whole;
  QV_RETURN_IF_ERROR(ScanLogFile(*file, screen, keys, options, uses,
                                 span != nullptr ? span : &whole));
  return file->Close();
}

Status ScanLogFile(File& file, Screen& screen,
                   const std::vector<std::string>& keys,
                   const LogScanOptions& options, std::vector<DoorUse>* uses,
                   LogSpan* span) {
  if (keys.size() > 64) return Status::Corrupt("more than 64 doors");
  uses->assign(keys.size(), DoorUse());
  int64_t log_length = 0;
  QV_RETURN_IF_ERROR(file.Length(&log_length));
  log_length = std::max<int64_t>(log_length - span->start, 0);
  screen.Write(msg::kAnalyzing);
  FastScan scan(&file, screen, log_length, keys, options, uses, span);
  return scan.Run();
}

Status AnalyzeLogPlainly(DosFs& fs, Screen& screen, const std::string& log_name,
                         const std::vector<std::string>& keys,
                         std::vector<DoorUse>* uses) {
  return OpenAndScan(
      fs, screen, log_name, keys, uses, [&](File* file, int64_t log_length) {
        TextReader reader(file, log_name);
        PlainScan scan(&reader, keys, uses);
        int64_t characters_read = 0;
        int shown = -1;
        while (!reader.AtEnd()) {
          std::string line = reader.ReadLine();
          characters_read += int64_t(line.size());
          int percent = ProgressPercent(characters_read, log_length);
          if (percent != shown) ShowProgress(screen, shown = percent);
          scan.MatchLine(line);
        }
        QV_RETURN_IF_ERROR(reader.status());
        screen.MoveToColumn(kProgressColumn);
        screen.WriteLine(msg::kDone);
        return Status::Ok();
      });
}

}  // namespace quorvel
