// A small door history for the pages' tests: three doors over two months,
// one named with HTML and CSV characters and code page 437 letters, and a
// key the door list does not hold, and one first used in the last month.
#ifndef PAGES_TEST_HISTORY_H_
#define PAGES_TEST_HISTORY_H_

#include <string>
#include <vector>

#include "pages/door_figures.h"
#include "stats/door_history.h"

namespace quorvel::testing {

inline std::vector<HistoryEntry> TestHistory() {
  std::vector<HistoryEntry> history;
  const char* const keys[] = {"LORD", "TW", "B&B"};
  for (int64_t day = DayNumber("2026-11-20"); day <= DayNumber("2026-12-20");
       ++day) {
    std::string iso = IsoFromDayNumber(day);
    for (int k = 0; k < 3; ++k) {
      int32_t uses = int32_t((day * (k + 3)) % 7) + (k == 0 ? 4 : 0);
      history.push_back(
          {iso, IsoFromDayNumber(day + 1), keys[k], uses, uses * (k + 2) * 3});
    }
    if (day % 5 == 0)
      history.push_back({iso, IsoFromDayNumber(day + 1), "OLD", 1, 9});
  }
  // A door first used this month.
  history.push_back({"2026-12-10", "2026-12-11", "NEW", 2, 7});
  return history;
}

inline std::string TestDoorList() {
  return "LORD * Legend of the Red Dragon, the long edition of it\r\n"
         "TW * Trade Wars \"a,b\" 2002\r\n"
         "B&B * <b>Bier & Br\x84tchen</b>\r\n";
}

inline std::vector<DoorName> TestDoorNames() {
  return {{"LORD", "Legend of the Red Dragon, the long edition of it"},
          {"TW", "Trade Wars \"a,b\" 2002"},
          {"B&B", "<b>Bier & Br\x84tchen</b>"}};
}

}  // namespace quorvel::testing

#endif  // PAGES_TEST_HISTORY_H_
