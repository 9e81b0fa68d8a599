// Writing the CSV files.
#include "pages/csv_files.h"

#include <unordered_map>

#include "common/text.h"
#include "pages/web_text.h"

namespace quorvel {
namespace {

// Writes the door history as CSV text, once entry by entry and once summed by month. Both writers
// first have Fields quote each door's key and name, then find an entry's door through DoorOf by
// its upper-cased key. The figures must be summed from the same history, since that is what gives
// every entry a door to be found. The monthly writer adds up in a grid of months by doors and then
// prints the cells that were touched.
constexpr char kBom[] = "\xEF\xBB\xBF";

// The page's doors by their upper-cased key, with their quoted fields.
struct DoorFields {
  std::unordered_map<std::string, size_t> index;
  std::vector<std::string> key_name;  // "key","name"
};

DoorFields Fields(const PageFigures& figures) {
  DoorFields fields;
  for (const DoorFigures& door : figures.doors) {
    // The position stored is the door's place in figures.doors, so key_name must grow by one for
    // each door, in the same order.
    fields.index.emplace(UpperAscii(door.key), fields.key_name.size());
    fields.key_name.push_back(CsvField(door.key) + "," + CsvField(door.name));
  }
  return fields;
}

size_t DoorOf(const DoorFields& fields, const std::string& key) {
  auto it = fields.index.find(UpperAscii(key));
  return it == fields.index.end() ? 0 : it->second;
}

// December 2026 gives 2026 * 12 + 12 - 1 = 24323. Going back, 24323 / 12 is 2026 and 24323 % 12 +
// 1 is 12.
int64_t MonthOf(const std::string& day) {
  const int64_t year = (day[0] - '0') * 1000 + (day[1] - '0') * 100 +
                       (day[2] - '0') * 10 + (day[3] - '0');
  return year * 12 + (day[5] - '0') * 10 + (day[6] - '0') - 1;
}

}  // namespace

std::string HistoryCsv(const std::vector<HistoryEntry>& history,
                       const PageFigures& figures) {
  DoorFields fields = Fields(figures);
  std::string csv =
      std::string(kBom) + "day,rolled up,door key,door name,uses,minutes\r\n";
  csv.reserve(history.size() * 48);
  for (const HistoryEntry& entry : history) {
    csv += entry.day;
    csv += ',';
    csv += entry.rolled;
    csv += ',';
    csv += fields.key_name[DoorOf(fields, entry.key)];
    csv += ',';
    csv += std::to_string(entry.uses);
    csv += ',';
    csv += std::to_string(entry.minutes);
    csv += "\r\n";
  }
  return csv;
}

std::string MonthsCsv(const std::vector<HistoryEntry>& history,
                      const PageFigures& figures) {
  DoorFields fields = Fields(figures);
  std::string csv =
      std::string(kBom) + "month,door key,door name,uses,minutes\r\n";
  // front() below needs at least one entry; without any, the heading is the whole file.
  if (history.empty()) return csv;
  int64_t first = MonthOf(history.front().day), last = first;
  for (const HistoryEntry& entry : history) {
    int64_t month = MonthOf(entry.day);
    first = std::min(first, month);
    last = std::max(last, month);
  }
  const size_t doors = fields.key_name.size();
  // One cell for each month from first to last and each door, months without entries included.
  // With 3 doors, door 2 in the second month stands at 1 * 3 + 2 = 5, and 5 / 3 and 5 % 3 give
  // both back.
  std::vector<Sum> sums(size_t(last - first + 1) * doors);
  std::vector<bool> seen(sums.size(), false);
  for (const HistoryEntry& entry : history) {
    size_t at =
        size_t(MonthOf(entry.day) - first) * doors + DoorOf(fields, entry.key);
    sums[at].uses += entry.uses;
    sums[at].minutes += entry.minutes;
    // Kept apart from the sums so that a door whose entries add up to zero still gets its line.
    seen[at] = true;
  }
  for (size_t at = 0; at < sums.size(); ++at) {
    if (!seen[at]) continue;
    int64_t month = first + int64_t(at / doors);
    std::string m = std::to_string(month % 12 + 1);
    std::string year = std::to_string(month / 12);
    while (year.size() < 4) year = "0" + year;
    csv += year + "-" + (m.size() < 2 ? "0" : "") + m + "," +
           fields.key_name[at % doors] + "," + std::to_string(sums[at].uses) +
           "," + std::to_string(sums[at].minutes) + "\r\n";
  }
  return csv;
}

}  // namespace quorvel
