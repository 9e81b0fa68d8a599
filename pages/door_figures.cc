// Summing the history into the pages' figures.
#include "pages/door_figures.h"

#include <algorithm>
#include <unordered_map>

#include "common/text.h"

namespace quorvel {
namespace {

// Sums the door history into the figures that the pages show. SumFigures enters the listed doors
// first, finds the latest day, and then adds each entry to the periods, counted back from that
// day, that it falls in. The totals come after that and may bring in further doors, and a sort by
// all-time uses ends the work. Doors is the working table, which ties the upper-cased key to a
// place in the vector. TopDoors later picks from the finished figures without changing them.
constexpr int kDays = 30;
constexpr int kMonths = 12;

// A month as one number: year * 12 + month - 1.
int64_t MonthNumber(std::string_view iso) {
  const int64_t year = int64_t(iso[0] - '0') * 1000 + (iso[1] - '0') * 100 +
                       (iso[2] - '0') * 10 + (iso[3] - '0');
  return year * 12 + (iso[5] - '0') * 10 + (iso[6] - '0') - 1;
}

std::string MonthText(int64_t month) {
  std::string year = std::to_string(month / 12);
  while (year.size() < 4) year = "0" + year;
  int m = int(month % 12) + 1;
  return year + "-" + (m < 10 ? "0" : "") + std::to_string(m);
}

void Add(Sum& sum, const HistoryEntry& entry) {
  sum.uses += entry.uses;
  sum.minutes += entry.minutes;
}

// Keeps the doors in the order they were first found. Places are handed out rather than pointers,
// because a door added later may move the vector's elements; nothing may be removed or reordered
// while index_ is in use.
class Doors {
 public:
  // The first spelling and name of a key win: a listed door keeps its display name when the
  // history later asks for the same key in another case.
  size_t Find(const std::string& key, const std::string& name) {
    auto [it, added] = index_.try_emplace(UpperAscii(key), doors.size());
    if (added) {
      doors.emplace_back();
      doors.back().key = key;
      doors.back().name = name;
      doors.back().days.assign(kDays, 0);
      doors.back().months.assign(kMonths, 0);
    }
    return it->second;
  }
  // A miss gives doors.size(), which is no door's place, and adds nothing.
  size_t Lookup(const std::string& key) {
    auto it = index_.find(UpperAscii(key));
    return it == index_.end() ? doors.size() : it->second;
  }
  std::vector<DoorFigures> doors;

 private:
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace

// Needs YYYY-MM with a month from 01 to 12, as the month picks straight from the table of names.
std::string MonthName(const std::string& year_month) {
  static const char* const kNames[] = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  int m = (year_month[5] - '0') * 10 + (year_month[6] - '0');
  return std::string(kNames[m - 1]) + " " + year_month.substr(0, 4);
}

PageFigures SumFigures(const std::vector<HistoryEntry>& history,
                       const std::vector<DoorName>& list,
                       const std::vector<TotalsRecord>& totals,
                       bool has_totals) {
  PageFigures figures;
  Doors doors;
  for (const DoorName& door : list) doors.Find(door.key, door.name);
  std::string last;
  // Dates written YYYY-MM-DD compare as text in the order of time, and looking at every entry
  // means that the history need not be sorted.
  for (const HistoryEntry& entry : history)
    if (entry.day > last) last = entry.day;
  figures.last_day = last;
  const int64_t last_day = last.empty() ? 0 : DayNumber(last);
  const int64_t last_month = last.empty() ? 0 : MonthNumber(last);
  // Monday of the last day's week: 1970-01-01 was a Thursday.
  const int64_t week_start = last_day - ((last_day % 7 + 10) % 7);
  const std::string year = last.substr(0, std::min<size_t>(4, last.size()));
  // Without a day there is nothing to name the charts' days and months by.
  for (int i = kDays - 1; i >= 0 && !last.empty(); --i)
    figures.day_names.push_back(IsoFromDayNumber(last_day - i));
  for (int i = kMonths - 1; i >= 0 && !last.empty(); --i)
    figures.month_names.push_back(MonthText(last_month - i));
  for (const HistoryEntry& entry : history) {
    // The reference holds for this pass only, as the next Find may add a door and move the others.
    DoorFigures& door = doors.doors[doors.Find(entry.key, entry.key)];
    Add(door.all, entry);
    Add(figures.all, entry);
    const int64_t day = DayNumber(entry.day);
    const int64_t month = MonthNumber(entry.day);
    // The oldest of the 30 days goes to place 0 and the last day to place 29, matching day_names.
    // No upper check is needed, since last_day is the latest day there is.
    if (day > last_day - kDays)
      door.days[size_t(day - (last_day - kDays + 1))] += entry.uses;
    if (month > last_month - kMonths)
      door.months[size_t(month - (last_month - kMonths + 1))] += entry.uses;
    // For a last day that is a Thursday, such as day 0, (0 + 10) % 7 = 3 days back is Monday.
    // Adding 10 instead of 3 keeps the remainder from going negative before 1970.
    if (day >= week_start) Add(door.week, entry);
    if (month == last_month) Add(door.month, entry);
    // Counting months in one number carries this over the new year: January 2027 is 24324, and
    // 24323 is December 2026.
    if (month == last_month - 1) Add(door.last_month, entry);
    if (entry.day.compare(0, 4, year) == 0) Add(door.year, entry);
  }
  for (DoorFigures& door : doors.doors) door.totals = door.all;
  if (has_totals) {
    // Once there are totals, a door without a record shows zero and not its history sum.
    for (DoorFigures& door : doors.doors) door.totals = Sum();
    for (const TotalsRecord& record : totals) {
      size_t at = doors.Lookup(record.key);
      if (at == doors.doors.size()) at = doors.Find(record.key, record.key);
      doors.doors[at].totals = {record.uses, record.minutes};
    }
  }
  figures.doors = std::move(doors.doors);
  // Stable, so doors with equal uses stay in list order, then in the order found.
  std::stable_sort(figures.doors.begin(), figures.doors.end(),
                   [](const DoorFigures& a, const DoorFigures& b) {
                     return a.all.uses > b.all.uses;
                   });
  return figures;
}

// The pointers lead into figures.doors, so the figures must outlive the result and their doors
// stay unmoved. Doors that tie keep the page's order.
std::vector<const DoorFigures*> TopDoors(const PageFigures& figures,
                                         int64_t Sum::*figure,
                                         Sum DoorFigures::*period, size_t n) {
  std::vector<const DoorFigures*> top;
  for (const DoorFigures& door : figures.doors)
    if ((door.*period).*figure > 0) top.push_back(&door);
  std::stable_sort(top.begin(), top.end(),
                   [&](const DoorFigures* a, const DoorFigures* b) {
                     return (a->*period).*figure > (b->*period).*figure;
                   });
  if (top.size() > n) top.resize(n);
  return top;
}

}  // namespace quorvel
