// Standard output as the screen. On a terminal the row is drawn live, and
// only what changes is sent, so a fast progress display costs nothing; on a
// pipe or a file each row is written once, as it finally stands. The text
// follows the host's character set: UTF-8 under a UTF-8 locale, code page
// 437 bytes as they are under any other (the C and POSIX locales).
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/screen.h"

namespace quorvel {
namespace {

void WriteStdout(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

std::string ForHost(std::string_view bytes, bool utf8) {
  return utf8 ? Cp437ToUtf8(bytes) : std::string(bytes);
}

// A terminal narrower than a row gets the row cut to its width while the
// row is live, so that redrawing it never wraps onto the next row; once the
// row ends, the part cut off follows and wraps as printed text does.
class TerminalScreen : public Screen {
 public:
  TerminalScreen(bool utf8, size_t width) : utf8_(utf8), width_(width) {}

  void Write(std::string_view text) override {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      size_t at = row_.cursor() + i;
      if (width_ != 0 && at >= width_) break;
      if (at < shown_.text().size() && shown_.text()[at] == text[i]) continue;
      Emit(at, text.substr(i, 1), &out);
    }
    row_.Put(text);
    if (!out.empty()) WriteStdout(out);
  }

  void WriteLine(std::string_view text) override {
    Write(text);
    std::string out = CutOff();
    out += '\n';
    WriteStdout(out);
    shown_.Clear();
    row_.Clear();
  }

  void MoveToColumn(int column) override { row_.MoveTo(column); }

  void FinishRow() override {
    if (!shown_.text().empty() || !row_.empty()) WriteLine("");
  }

 private:
  // Adds one changed byte at column `at` to out, moving the terminal's
  // cursor there first when it stands elsewhere.
  void Emit(size_t at, std::string_view byte, std::string* out) {
    if (shown_.cursor() != at) *out += MoveTo(at);
    *out += ForHost(byte, utf8_);
    shown_.Put(byte);
  }

  std::string MoveTo(size_t at) {
    std::string out = "\r";
    if (at > 0) out += "\x1b[" + std::to_string(at) + "C";
    shown_.MoveTo(int(at) + 1);
    return out;
  }

  // The part of an ending row past the terminal's width, from its last cell
  // on, so that the terminal wraps it; trailing spaces are left out.
  std::string CutOff() {
    const std::string& text = row_.text();
    size_t end = text.find_last_not_of(' ');
    if (width_ == 0 || end == std::string::npos || end < width_) return "";
    return MoveTo(width_ - 1) +
           ForHost(std::string_view(text).substr(width_ - 1, end - width_ + 2),
                   utf8_);
  }

  bool utf8_;
  size_t width_;     // 0 when unknown: nothing is cut
  ScreenRow row_;    // the row as the program wrote it, with its cursor
  ScreenRow shown_;  // the row as the terminal shows it
};

size_t TerminalWidth() {
  struct winsize size;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool IsLiveTerminal() {
  if (!::isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

// Whether the host's locale (LC_ALL, LC_CTYPE, LANG) speaks UTF-8. The
// program's own locale is put back: nothing else of it may change.
bool LocaleIsUtf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = current == nullptr ? "C" : current;
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 ||
                                  std::strcmp(codeset, "utf8") == 0);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

}  // namespace

std::unique_ptr<Screen> MakeStdoutScreen() {
  // A reader that goes away (quorvel | head) must not kill a run halfway
  // through replacing its files; the lost screen text does no harm.
  ::signal(SIGPIPE, SIG_IGN);
  bool utf8 = LocaleIsUtf8();
  if (IsLiveTerminal())
    return std::make_unique<TerminalScreen>(utf8, TerminalWidth());
  return std::make_unique<RenderedScreen>(
      [utf8](std::string_view bytes) { WriteStdout(ForHost(bytes, utf8)); });
}

}  // namespace quorvel
