// The text screen: text is code page 437; a progress display moves the
// cursor back to a column of the row it is on and overwrites what stood there.
#ifndef PLATFORM_SCREEN_H_
#define PLATFORM_SCREEN_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel {

class Screen {
 public:
  virtual ~Screen() = default;
  // Writes text at the cursor, without a line end.
  virtual void Write(std::string_view text) = 0;
  // Writes text at the cursor, then a line end.
  virtual void WriteLine(std::string_view text) = 0;
  // Moves the cursor to a column (from 1) of the row it is on.
  virtual void MoveToColumn(int column) = 0;
  // Ends the current row when anything stands on it, so that a closing
  // message starts a row of its own.
  virtual void FinishRow() = 0;
};

// One screen row as it stands, with the cursor on it.
class ScreenRow {
 public:
  // Puts text at the cursor and moves the cursor past it.
  void Put(std::string_view text);
  void MoveTo(int column) { cursor_ = column < 1 ? 0 : size_t(column - 1); }
  size_t cursor() const { return cursor_; }
  const std::string& text() const { return text_; }
  bool empty() const { return text_.empty() && cursor_ == 0; }
  void Clear() {
    text_.clear();
    cursor_ = 0;
  }

 private:
  std::string text_;
  size_t cursor_ = 0;
};

// Renders each row in memory and hands it over once, at its line end, as it
// finally stands (a pipe or a log then reads plain lines). The sink gets the
// row's bytes without trailing spaces, followed by "\n".
class RenderedScreen : public Screen {
 public:
  explicit RenderedScreen(std::function<void(std::string_view)> sink)
      : sink_(std::move(sink)) {}
  ~RenderedScreen() override;
  void Write(std::string_view text) override { row_.Put(text); }
  void WriteLine(std::string_view text) override;
  void MoveToColumn(int column) override { row_.MoveTo(column); }
  void FinishRow() override;

 private:
  std::function<void(std::string_view)> sink_;
  ScreenRow row_;
};

// A screen that keeps everything it is shown, for tests: rows rendered as
// above, one "\n" after each.
class RecordingScreen : public Screen {
 public:
  RecordingScreen() : screen_([this](std::string_view s) { out_ += s; }) {}
  void Write(std::string_view text) override { screen_.Write(text); }
  void WriteLine(std::string_view text) override { screen_.WriteLine(text); }
  void MoveToColumn(int column) override { screen_.MoveToColumn(column); }
  void FinishRow() override { screen_.FinishRow(); }
  const std::string& output() const { return out_; }

 private:
  std::string out_;
  RenderedScreen screen_;
};

// Standard output: live on a terminal, rendered rows otherwise.
std::unique_ptr<Screen> MakeStdoutScreen();

}  // namespace quorvel

#endif  // PLATFORM_SCREEN_H_
