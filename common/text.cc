// Text lines and the shared text rules.
#include "common/text.h"

#include <algorithm>

namespace quorvel {
namespace {

// Reads and writes lines through a File in blocks, and holds byte-wise text helpers that fold case
// for ASCII letters only. The reader takes every byte through Peek, which refills the block when
// it is used up, so a CR and LF split between two blocks still pair. Both classes keep their first
// error in status_ and touch the file no more except to close it; a failed reader looks like one
// at its end, so status_ must be consulted. Written lines may sit in memory until Close.
constexpr size_t kReadBuffer = 64 * 1024;
constexpr size_t kWriteBuffer = 16 * 1024;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEof = '\x1a';

char UpperByte(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

}  // namespace

TextReader::TextReader(File* file, std::string name)
    : file_(file), name_(std::move(name)), buffer_(kReadBuffer) {}

void TextReader::Refill() {
  if (physical_end_ || !status_.ok()) return;
  size_t got = 0;
  status_ = file_->ReadAt(file_offset_, buffer_.data(), buffer_.size(), &got);
  // Setting got to 0 on an error leaves pos_ equal to filled_, which Peek reports as -1.
  if (!status_.ok() || got == 0) {
    physical_end_ = true;
    got = 0;
  }
  file_offset_ += int64_t(got);
  pos_ = 0;
  filled_ = got;
}

int TextReader::Peek() {
  if (pos_ == filled_) Refill();
  if (pos_ == filled_) return -1;
  return static_cast<unsigned char>(buffer_[pos_]);
}

bool TextReader::AtEnd() {
  int next = Peek();
  return next < 0 || next == kEof;
}

std::string TextReader::ReadLine() {
  std::string line;
  bool after_stray_lf = false;
  for (;;) {
    int next = Peek();
    // The 1Ah is not consumed, so AtEnd stays true and later calls give empty lines.
    if (next < 0 || next == kEof) return line;
    ++pos_;
    if (next == 0) continue;
    // A CR after a stray LF is text: a, LF, CR, b, CR gives one line of four bytes. NULs between
    // the two do not reset the flag.
    if (next == kCr && !after_stray_lf) break;
    after_stray_lf = next == kLf;
    line += char(next);
  }
  // The line ended at a CR: an LF right after it (NULs aside) goes with it.
  int next;
  while ((next = Peek()) == 0) ++pos_;
  if (next == kLf) ++pos_;
  return line;
}

void TextWriter::WriteLine(std::string_view text) {
  buffer_ += text;
  buffer_ += "\r\n";
  if (buffer_.size() >= kWriteBuffer) Flush();
}

void TextWriter::Flush() {
  if (status_.ok() && !buffer_.empty()) {
    status_ = file_->WriteAt(offset_, buffer_);
    offset_ += int64_t(buffer_.size());
  }
  // Emptied after an error too, so further lines do not pile up in memory.
  buffer_.clear();
}

Status TextWriter::Close(bool sync) {
  Flush();
  if (status_.ok() && sync) status_ = file_->Sync();
  Status closed = file_->Close();
  return status_.ok() ? closed : status_;
}

std::string Trim(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperByte(c);
  return out;
}

size_t CaseBlindFind(std::string_view text, std::string_view sought) {
  if (text.empty()) return 0;
  auto equal = [](char a, char b) { return UpperByte(a) == UpperByte(b); };
  auto it = std::search(text.begin(), text.end(), sought.begin(), sought.end(),
                        equal);
  if (it == text.end()) return sought.empty() ? 1 : 0;
  return size_t(it - text.begin()) + 1;
}

bool CaseBlindEqual(std::string_view a, std::string_view b) {
  // Two empty texts are settled first because CaseBlindFind gives 0 for an empty text. With equal
  // sizes, a match at position 1 covers the whole.
  return a.size() == b.size() && (a.empty() || CaseBlindFind(a, b) == 1);
}

std::string ReadLengthPrefixed(std::string_view bytes, size_t offset) {
  if (offset >= bytes.size()) return "";
  size_t length = static_cast<unsigned char>(bytes[offset]);
  // Cut at the end of bytes: a length of 5 with 3 bytes left gives those 3.
  return std::string(bytes.substr(offset + 1, length));
}

std::string PadRight(std::string_view text, size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string OneLine(std::string_view message) {
  std::string line(message);
  for (char& c : line) {
    // Unsigned, so that bytes from 80h up are not taken for control characters where char is
    // signed.
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return line;
}

}  // namespace quorvel
