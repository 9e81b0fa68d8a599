// Reading the day marker.
#include "stats/day_marker.h"

#include <memory>

#include "common/text.h"
#include "stats/files.h"

namespace quorvel {
namespace {

bool LeapYear(long year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

long DaysInMonth(long month, long year) {
  static constexpr long kDays[] = {31, 28, 31, 30, 31, 30,
                                   31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// Year, month and day of a valid MM-DD-YYYY text as one comparable number.
bool DateKey(const std::string& text, long* key) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return false;
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  long month = std::stol(text.substr(0, 2));
  long day = std::stol(text.substr(3, 2));
  long year = std::stol(text.substr(6, 4));
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(month, year))
    return false;
  *key = year * 10000 + month * 100 + day;
  return true;
}

}  // namespace

bool ValidDateText(const std::string& text) {
  long key = 0;
  return DateKey(text, &key);
}

bool EarlierDate(const std::string& a, const std::string& b) {
  long key_a = 0, key_b = 0;
  return DateKey(a, &key_a) && DateKey(b, &key_b) && key_a < key_b;
}

Status CheckDayMarker(DosFs& fs, const std::string& today, DayCheck* check) {
  std::unique_ptr<File> file;
  Status opened = fs.Open(files::kDayMarker, OpenMode::kRead, &file);
  std::string first_line;
  if (!opened.IsNotFound()) {
    QV_RETURN_IF_ERROR(opened);
    TextReader reader(file.get(), files::kDayMarker);
    if (!reader.AtEnd()) first_line = reader.ReadLine();
    QV_RETURN_IF_ERROR(reader.status());
    QV_RETURN_IF_ERROR(file->Close());
  }
  *check = DayCheck();
  if (EarlierDate(today, first_line)) {
    check->later_marker = first_line;
  } else {
    check->new_day = first_line != today;
  }
  return Status::Ok();
}

std::string DayMarkerBytes(const std::string& today) { return today + "\r\n"; }

}  // namespace quorvel
