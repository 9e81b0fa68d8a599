// Laying out the bulletin.
#include "pages/bulletin.h"

#include "common/text.h"
#include "pages/web_text.h"

namespace quorvel {
namespace {

// Draws the summed figures as a boxed text table. Bulletin builds it from the top down: title,
// column heads, one row for each door that TopDoors picks, then a closing note. Separator and Row
// both take their columns from kWidths, so the tees in the rules meet the bars in the rows, while
// title and note go through FullRow at the full inner width. Nothing is kept between calls.
constexpr char kHorizontal = '\xC4';
constexpr char kVertical[] = "\xB3";
// The cells of a door's row, between the bars: rank, name, uses, minutes,
// change. A name is cut to fit; a figure wider than its cell is written
// whole.
constexpr size_t kWidths[] = {4, 36, 11, 12, 10};
// The cells take 4 + 36 + 11 + 12 + 10 = 73 columns and the four bars between them 4 more, which
// makes 77. A changed cell width must keep this sum, or the table no longer lines up with the
// title and the note.
constexpr size_t kInner = 77;

std::string Rule(size_t n) { return std::string(n, kHorizontal); }

std::string Line(const char* left, const std::string& inner,
                 const char* right) {
  return left + inner + right + "\r\n";
}

std::string FullRow(const std::string& text) {
  return Line(kVertical, PadRight(text, kInner).substr(0, kInner), kVertical);
}

std::string Separator(const char* left, const char* tee, const char* right) {
  std::string inner;
  for (size_t i = 0; i < std::size(kWidths); ++i)
    inner += (i ? tee : "") + Rule(kWidths[i]);
  return Line(left, inner, right);
}

std::string Row(const std::string (&cells)[5]) {
  std::string line = kVertical;
  for (size_t i = 0; i < 5; ++i)
    line +=
        PadRight(" " + cells[i], kWidths[i]).substr(0, kWidths[i]) + kVertical;
  return line + "\r\n";
}

// 20 uses after 12 give "+8", 12 after 20 give "-8", equal counts a plain "0". "new" tells only
// that the month before had no use; the door may have been used earlier.
std::string Change(const DoorFigures& door) {
  if (door.last_month.uses == 0) return "new";
  int64_t change = door.month.uses - door.last_month.uses;
  return (change > 0 ? "+" : "") + std::to_string(change);
}

// MM-DD-YYYY, as the report dates its lines.
std::string UsDate(const std::string& iso) {
  return iso.substr(5, 2) + "-" + iso.substr(8, 2) + "-" + iso.substr(0, 4);
}

}  // namespace

std::string Bulletin(const PageFigures& f) {
  // MonthName and UsDate pick characters out of the date, so an empty last day must not reach
  // them.
  std::string month =
      f.last_day.empty() ? "" : MonthName(f.last_day.substr(0, 7));
  std::string title = " \xFE Top 10 Doors of " +
                      (month.empty() ? std::string("the Month") : month);
  if (!f.last_day.empty()) title += ", up to " + UsDate(f.last_day);
  std::string text = Line("\xDA", Rule(kInner), "\xBF") + FullRow(title);
  text += Separator("\xC3", "\xC2", "\xB4");
  text += Row({"#", "Door Name", "Uses", "Minutes", "Change"});
  text += Separator("\xC3", "\xC5", "\xB4");
  auto top = TopDoors(f, &Sum::uses, &DoorFigures::month, 10);
  Sum all;
  for (size_t i = 0; i < top.size(); ++i) {
    const DoorFigures& door = *top[i];
    all.uses += door.month.uses;
    all.minutes += door.month.minutes;
    // The 34 passed for the name and the blank that Row puts first make 35, one less than the
    // cell's 36.
    text += Row({std::to_string(i + 1), Shorten(door.name, 34),
                 std::to_string(door.month.uses),
                 std::to_string(door.month.minutes), Change(door)});
  }
  if (top.empty()) {
    text += Separator("\xC3", "\xC1", "\xB4");
    text += FullRow(" \xFE No door was used this month yet.");
  } else {
    text += Separator("\xC3", "\xC1", "\xB4");
    text += FullRow(" \xFE Change: uses against the whole month before.");
  }
  return text + Line("\xC0", Rule(kInner), "\xD9");
}

}  // namespace quorvel
