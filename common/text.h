// Text lines as the programs read and write them, and the small text rules
// both programs share: trimming, case-blind search, length-prefixed strings.
#ifndef COMMON_TEXT_H_
#define COMMON_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_fs.h"
#include "platform/status.h"

namespace quorvel {

// Reads text lines from the start of a file, streamed through a fixed
// buffer. A line ends at CR; an LF right after that CR goes with it. Any
// other LF is text, and so is a CR right after such an LF. NUL bytes are
// dropped. The file ends at its last byte or its first 1Ah. A read error
// ends the file too and is kept in status().
class TextReader {
 public:
  TextReader(File* file, std::string name);
  // True when no byte is left or the next byte is 1Ah (or a read failed).
  bool AtEnd();
  // The next line, without its line end. At the end it gives "".
  std::string ReadLine();
  const Status& status() const { return status_; }

 private:
  // The next byte without taking it, or -1 at the physical end.
  int Peek();
  void Refill();

  File* file_;
  std::string name_;
  Status status_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t filled_ = 0;
  int64_t file_offset_ = 0;
  bool physical_end_ = false;
};

// Buffers text and writes it to a file from its start. Errors are kept and
// reported by Close().
class TextWriter {
 public:
  explicit TextWriter(File* file) : file_(file) {}
  // The text followed by CR LF.
  void WriteLine(std::string_view text);
  // Writes what is buffered; with sync, forces it to the disk; closes.
  Status Close(bool sync);

 private:
  void Flush();

  File* file_;
  Status status_;
  std::string buffer_;
  int64_t offset_ = 0;
};

// Removes leading and trailing spaces (20h only).
std::string Trim(std::string_view text);

// Upper-cases 'a' to 'z'; every other byte stays.
std::string UpperAscii(std::string_view text);

// Position (from 1) of the first occurrence of sought in text, both upper-
// cased as by UpperAscii; 0 when absent. An empty sought text is at 1 in any
// non-empty text and nowhere in an empty one.
size_t CaseBlindFind(std::string_view text, std::string_view sought);

// Equal after UpperAscii.
bool CaseBlindEqual(std::string_view a, std::string_view b);

// A length byte L, then L characters. Reads the string whose length byte is
// at offset in bytes; characters beyond the end are cut off.
std::string ReadLengthPrefixed(std::string_view bytes, size_t offset);

// Pads text on the right with spaces to width; a longer text stays whole.
std::string PadRight(std::string_view text, size_t width);

}  // namespace quorvel

#endif  // COMMON_TEXT_H_
