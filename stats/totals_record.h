// A door's totals record text, 28 bytes: the key as a length-prefixed string
// (length byte, key), cumulative uses and cumulative minutes as signed 32-bit
// little-endian, then spaces to fill.
#ifndef STATS_TOTALS_RECORD_H_
#define STATS_TOTALS_RECORD_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel {

struct TotalsRecord {
  TotalsRecord() = default;
  // A record built anew.
  TotalsRecord(std::string record_key, int32_t record_uses,
               int32_t record_minutes)
      : key(std::move(record_key)),
        uses(record_uses),
        minutes(record_minutes) {}

  std::string key;
  int32_t uses = 0;
  int32_t minutes = 0;
  // The record text as read from the file, to be written back byte for byte
  // (a short text, zeros where a cut slot ended, padding that is not
  // spaces); empty for a record built anew, which gets a 28-byte text.
  std::string stored_text;

  // The same door figures, however the record was stored.
  bool operator==(const TotalsRecord& other) const {
    return key == other.key && uses == other.uses && minutes == other.minutes;
  }
};

// The 28-byte record text; the key must be at most 19 bytes.
std::string RecordText(const TotalsRecord& record);

// The record text of a door with no uses yet.
std::string ZeroRecordText(std::string_view key);

// Takes the fields from a record text and keeps the text itself; false when
// the text is too short to hold its length byte, its key and both counters.
bool ParseRecordText(std::string_view text, TotalsRecord* record);

}  // namespace quorvel

#endif  // STATS_TOTALS_RECORD_H_
