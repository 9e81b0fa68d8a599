// Standard output as the screen on Windows. On a console the row is drawn
// live through the console API, code page 437 shown as its characters, and
// only what changes is sent; redirected to a file or pipe each row is
// written once, as it finally stands, as code page 437 bytes with "\n"
// line ends (no text-mode CR is added).
#include <windows.h>

#include <string>

#include "platform/screen.h"
#include "platform/win32_text.h"

namespace quorvel {
namespace {

class ConsoleScreen : public Screen {
 public:
  explicit ConsoleScreen(HANDLE console) : console_(console) {}

  void Write(std::string_view text) override {
    for (size_t i = 0; i < text.size(); ++i) {
      size_t at = cursor_ + i;
      if (at < shown_.text().size() && shown_.text()[at] == text[i]) continue;
      Emit(at, text.substr(i, 1));
    }
    cursor_ += text.size();
    Flush();
  }

  void WriteLine(std::string_view text) override {
    Write(text);
    pending_ += L"\r\n";
    Flush();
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
  // Adds one changed byte at column `at`, moving the console's cursor there
  // first when it stands elsewhere.
  void Emit(size_t at, std::string_view byte) {
    if (shown_.cursor() != at) {
      Flush();
      CONSOLE_SCREEN_BUFFER_INFO info;
      if (::GetConsoleScreenBufferInfo(console_, &info)) {
        COORD to{SHORT(at), info.dwCursorPosition.Y};
        ::SetConsoleCursorPosition(console_, to);
      }
      shown_.MoveTo(int(at) + 1);
    }
    pending_ += Cp437ToWide(byte);
    shown_.Put(byte);
  }

  void Flush() {
    if (pending_.empty()) return;
    DWORD written;
    ::WriteConsoleW(console_, pending_.data(), DWORD(pending_.size()), &written,
                    nullptr);
    pending_.clear();
  }

  HANDLE console_;
  std::wstring pending_;
  ScreenRow shown_;  // the row as the console shows it
  size_t cursor_ = 0;
};

// A reader that goes away (quorvel | more, closed early) must not end a run
// halfway through replacing its files; the lost screen text does no harm.
void WriteBytes(HANDLE out, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(out, bytes.data(), DWORD(bytes.size()), &written,
                     nullptr) ||
        written == 0)
      return;
    bytes.remove_prefix(written);
  }
}

}  // namespace

std::unique_ptr<Screen> MakeStdoutScreen() {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  if (out != nullptr && out != INVALID_HANDLE_VALUE &&
      ::GetConsoleMode(out, &mode))
    return std::make_unique<ConsoleScreen>(out);
  return std::make_unique<RenderedScreen>(
      [out](std::string_view bytes) { WriteBytes(out, bytes); });
}

}  // namespace quorvel
