// Turning QUORVEL_NODE_LOGS into the names of the node logs.
#include "stats/node_logs.h"

#include <algorithm>
#include <cstdint>

#include "common/text.h"
#include "stats/messages.h"

namespace quorvel {
namespace {

// Splits the setting at semicolons, trims spaces from each entry and expands those with wildcards
// through a directory search. Plain names pass through unchecked, so a name may not exist.
// Duplicates stay in the result, which follows the setting's order.
std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> Matches(const std::string& pattern, DosFind& find) {
  std::string directory, file_pattern;
  SplitDosPattern(pattern, &directory, &file_pattern);
  std::vector<std::string> names;
  uint8_t area[dta::kSize] = {};
  for (bool more = find.FindFirst(pattern, 0, area); more;
       more = find.FindNext(area)) {
    const char* name = reinterpret_cast<const char*>(area + dta::kName);
    // The search yields bare names, so the pattern's directory goes back in front. The bound
    // covers a name that fills its field without a NUL.
    names.push_back(
        directory +
        std::string(name, std::find(name, name + dta::kNameSize, '\0')));
  }
  find.TakeWarnings();
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<std::string> NodeLogNames(const std::string& setting, DosFind& find,
                                      Screen& screen) {
  std::vector<std::string> names;
  size_t from = 0;
  while (from <= setting.size()) {
    // Without a further semicolon find gives npos, which min cuts to the size; from then becomes
    // size + 1 and ends the loop. "A;;B" gives A, an empty entry that is skipped, and B.
    size_t end = std::min(setting.find(';', from), setting.size());
    std::string entry = Trimmed(setting.substr(from, end - from));
    from = end + 1;
    if (entry.empty()) continue;
    if (entry.find_first_of("*?") == std::string::npos) {
      names.push_back(entry);
      continue;
    }
    std::vector<std::string> found = Matches(entry, find);
    if (found.empty())
      screen.WriteLine(msg::kNoNodeLogPrefix + OneLine(entry) +
                       msg::kNoNodeLogSuffix);
    names.insert(names.end(), found.begin(), found.end());
  }
  return names;
}

}  // namespace quorvel
