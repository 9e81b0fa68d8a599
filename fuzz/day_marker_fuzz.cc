// The day marker quorvel.dmf as fuzzed bytes (no bytes: no marker file).
// A day's figures are rolled into the totals once, or not at all when the
// marker already holds today; the marker never moves to today without them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"

namespace quorvel::fuzz {
namespace {

// The totals after one run of a new day over the valid files.
const std::string& RolledTotals() {
  static const std::string rolled = [] {
    MemoryFs fs;
    PutValidFiles(&fs);
    Outcome outcome = RunQuorvel(&fs);
    Require(Completed(outcome), "the valid files do not give a run");
    Require(fs.Get("quorvel.dax") != ValidTotals(),
            "a new day over the valid files rolled nothing up");
    return *fs.Get("quorvel.dax");
  }();
  return rolled;
}

void FuzzOne(const uint8_t* data, size_t size) {
  const std::string& rolled = RolledTotals();
  MemoryFs fs;
  PutValidFiles(&fs);
  std::string marker(reinterpret_cast<const char*>(data), size);
  if (marker.empty()) {
    fs.Delete("quorvel.dmf");
  } else {
    fs.Put("quorvel.dmf", marker);
  }
  Stored before = Stored::Of(fs);
  Outcome outcome = RunQuorvel(&fs);
  CheckStatsRun(outcome, before, fs);
  if (!Completed(outcome)) return;
  Stored after = Stored::Of(fs);
  Require(after.totals == before.totals || after.totals == rolled,
          "quorvel.dax is neither the old totals nor one day rolled up");
  Require(after.marker == before.marker || after.marker == kToday,
          "quorvel.dmf is neither the old marker nor today");
  bool was_rolled = after.totals == rolled;
  Require(!was_rolled || after.marker == kToday,
          "the day was rolled up but the marker does not say so");
  bool said_today = marker.substr(0, 10) == std::string(kToday, 10);
  Require(was_rolled || said_today || after.marker != kToday,
          "the marker moved to today without the day's figures");
  Outcome again = RunQuorvel(&fs);
  CheckStatsRun(again, after, fs);
  if (Completed(again)) {
    Stored last = Stored::Of(fs);
    Require(last.totals == after.totals && last.marker == after.marker,
            "a second run of the day changed the totals or the marker");
  }
}

}  // namespace
}  // namespace quorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorvel::fuzz::FuzzOne(data, size);
  return 0;
}
