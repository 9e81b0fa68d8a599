// The figures the statistics pages show, summed from the door history, the
// door list and the totals: per door and day for the last 30 days, per
// month for the last 12, for this week, this month, this year and all
// time. "Today" here is the last day the history holds, so that a page
// shows the same whenever it is written from the same files.
#ifndef PAGES_DOOR_FIGURES_H_
#define PAGES_DOOR_FIGURES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "stats/door_history.h"
#include "stats/totals_record.h"

namespace quorvel {

struct Sum {
  int64_t uses = 0;
  int64_t minutes = 0;
};

struct DoorFigures {
  std::string key;   // code page 437, as the history or the list spells it
  std::string name;  // the display name, or the key for a door not listed
  Sum all;           // every day of the history
  Sum week, month, year, last_month;
  Sum totals;  // quorvel.dax's cumulative figures, or `all` without it
  std::vector<int64_t> days;    // uses on each of the last 30 days
  std::vector<int64_t> months;  // uses in each of the last 12 months
};

struct PageFigures {
  std::string last_day;  // YYYY-MM-DD, "" for no history
  // The last 30 days, YYYY-MM-DD, and the last 12 months, YYYY-MM; none
  // without a history.
  std::vector<std::string> day_names;
  std::vector<std::string> month_names;
  std::vector<DoorFigures> doors;  // most uses first; else in order found
  Sum all;
};

struct DoorName {
  std::string key, name;
};

// The doors of the list first, in list order, then each other key of the
// history, in the order it first appears; keys compared case-blind (a-z).
PageFigures SumFigures(const std::vector<HistoryEntry>& history,
                       const std::vector<DoorName>& list,
                       const std::vector<TotalsRecord>& totals,
                       bool has_totals);

// The doors ordered by a figure, most first, at most n, leaving out those
// with none.
std::vector<const DoorFigures*> TopDoors(const PageFigures& figures,
                                         int64_t Sum::*figure,
                                         Sum DoorFigures::*period, size_t n);

// A month's name as a reader says it: "December 2026" for "2026-12".
std::string MonthName(const std::string& year_month);

}  // namespace quorvel

#endif  // PAGES_DOOR_FIGURES_H_
