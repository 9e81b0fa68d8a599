// Standard output as the screen. On a terminal the row is drawn live, and
// only what changes is sent, so a fast progress display costs nothing; on a
// pipe each row is written once, as it finally stands.
#include <langinfo.h>
#include <signal.h>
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

class TerminalScreen : public Screen {
 public:
  explicit TerminalScreen(bool utf8) : utf8_(utf8) {}

  void Write(std::string_view text) override {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      size_t at = cursor_ + i;
      if (at < shown_.text().size() && shown_.text()[at] == text[i]) continue;
      Emit(at, text.substr(i, 1), &out);
    }
    cursor_ += text.size();
    if (!out.empty()) WriteStdout(out);
  }

  void WriteLine(std::string_view text) override {
    Write(text);
    WriteStdout("\n");
    shown_.Clear();
    cursor_ = 0;
  }

  void MoveToColumn(int column) override {
    cursor_ = column < 1 ? 0 : size_t(column - 1);
  }

  void FinishRow() override {
    if (!shown_.text().empty() || cursor_ != 0) WriteLine("");
  }

 private:
  // Adds one changed byte at column `at` to out, moving the terminal's
  // cursor there first when it stands elsewhere.
  void Emit(size_t at, std::string_view byte, std::string* out) {
    if (shown_.cursor() != at) {
      *out += '\r';
      if (at > 0) *out += "\x1b[" + std::to_string(at) + "C";
      shown_.MoveTo(int(at) + 1);
    }
    *out += utf8_ ? Cp437ToUtf8(byte) : std::string(byte);
    shown_.Put(byte);
  }

  bool utf8_;
  ScreenRow shown_;  // the row as the terminal shows it
  size_t cursor_ = 0;
};

bool IsLiveTerminal() {
  if (!::isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

bool LocaleIsUtf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 ||
                                std::strcmp(codeset, "utf8") == 0);
}

}  // namespace

std::unique_ptr<Screen> MakeStdoutScreen() {
  // A reader that goes away (quorvel | head) must not kill a run halfway
  // through replacing its files; the lost screen text does no harm.
  ::signal(SIGPIPE, SIG_IGN);
  if (IsLiveTerminal()) return std::make_unique<TerminalScreen>(LocaleIsUtf8());
  return std::make_unique<RenderedScreen>(WriteStdout);
}

}  // namespace quorvel
