// A door's totals record text, 28 bytes: the key as a length-prefixed string
// (length byte, key), cumulative uses and cumulative minutes as signed 32-bit
// little-endian, then spaces to fill.
#ifndef STATS_TOTALS_RECORD_H_
#define STATS_TOTALS_RECORD_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

struct TotalsRecord {
  std::string key;
  int32_t uses = 0;
  int32_t minutes = 0;
  bool operator==(const TotalsRecord&) const = default;
};

// The 28-byte record text; the key must be at most 19 bytes.
std::string RecordText(const TotalsRecord& record);

// The record text of a door with no uses yet.
std::string ZeroRecordText(std::string_view key);

// Takes the fields from a record text; false when the text is too short to
// hold its length byte, its key and both counters.
bool ParseRecordText(std::string_view text, TotalsRecord* record);

}  // namespace quorvel

#endif  // STATS_TOTALS_RECORD_H_
