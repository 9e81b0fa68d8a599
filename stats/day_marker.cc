// Reading the day marker.
#include "stats/day_marker.h"

#include <memory>

#include "common/text.h"
#include "stats/date_text.h"
#include "stats/files.h"

namespace quorvel {
namespace {

// Year, month and day of a valid MM-DD-YYYY text as one comparable number.
bool DateKey(const std::string& text, long* key) {
  // Past this check the text is ten characters with digits in the right places, so the conversions
  // below cannot throw.
  if (!IsCalendarDate(text)) return false;
  long month = std::stol(text.substr(0, 2));
  long day = std::stol(text.substr(3, 2));
  long year = std::stol(text.substr(6, 4));
  *key = year * 10000 + month * 100 + day;
  return true;
}

}  // namespace

// With the year leading the key, 12-31-1996 gives 19961231, which is below 19970101 for
// 01-01-1997; comparing the texts themselves would order them wrongly.
bool EarlierDate(const std::string& a, const std::string& b) {
  long key_a = 0, key_b = 0;
  return DateKey(a, &key_a) && DateKey(b, &key_b) && key_a < key_b;
}

Status CheckDayMarker(DosFs& fs, const std::string& today, DayCheck* check) {
  std::unique_ptr<File> file;
  Status opened = fs.Open(files::kDayMarker, OpenMode::kRead, &file);
  std::string first_line;
  // Only a missing file passes as an empty first line; other open errors end the check with
  // `check` untouched.
  if (!opened.IsNotFound()) {
    QV_RETURN_IF_ERROR(opened);
    TextReader reader(file.get(), files::kDayMarker);
    if (!reader.AtEnd()) first_line = reader.ReadLine();
    QV_RETURN_IF_ERROR(reader.status());
    QV_RETURN_IF_ERROR(file->Close());
  }
  *check = DayCheck();
  check->marker_line = first_line;
  if (EarlierDate(today, first_line)) {
    check->later_marker = first_line;
  } else {
    // The texts are compared exactly, so an empty or malformed line also starts a new day.
    check->new_day = first_line != today;
  }
  return Status::Ok();
}

std::string DayMarkerBytes(const std::string& today) { return today + "\r\n"; }

}  // namespace quorvel
