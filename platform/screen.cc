// Screen rows rendered in memory; nothing here is host-specific.
#include "platform/screen.h"

namespace quorvel {

void ScreenRow::Put(std::string_view text) {
  if (text_.size() < cursor_ + text.size())
    text_.resize(cursor_ + text.size(), ' ');
  text_.replace(cursor_, text.size(), text);
  cursor_ += text.size();
}

RenderedScreen::~RenderedScreen() {
  // A row left open at the end still reaches the output, without a line end.
  if (!row_.text().empty()) sink_(row_.text());
}

void RenderedScreen::WriteLine(std::string_view text) {
  row_.Put(text);
  // Spaces that wiped out an earlier text on the row are no text of its own.
  std::string line = row_.text();
  line.erase(line.find_last_not_of(' ') + 1);
  line += '\n';
  sink_(line);
  row_.Clear();
}

void RenderedScreen::FinishRow() {
  if (!row_.empty()) WriteLine("");
}

}  // namespace quorvel
