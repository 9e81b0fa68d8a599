// The CSV files: the history as it stands, each door named, and the sums of
// each month. UTF-8 with a byte-order mark (spreadsheets take it for the
// encoding), CR LF, every text quoted.
//
//   day,rolled up,door key,door name,uses,minutes
//   month,door key,door name,uses,minutes
#ifndef PAGES_CSV_FILES_H_
#define PAGES_CSV_FILES_H_

#include <string>
#include <vector>

#include "pages/door_figures.h"
#include "stats/door_history.h"

namespace quorvel {

std::string HistoryCsv(const std::vector<HistoryEntry>& history,
                       const PageFigures& figures);

// One line a door a month that the history holds, months in order, doors in
// the page's order.
std::string MonthsCsv(const std::vector<HistoryEntry>& history,
                      const PageFigures& figures);

}  // namespace quorvel

#endif  // PAGES_CSV_FILES_H_
