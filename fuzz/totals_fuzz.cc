// The door totals file quorvel.dax as fuzzed bytes, reconciled and rolled
// up by a run on a new day, then read again by a run of the same day.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

namespace quorvel::fuzz {
namespace {

void FuzzOne(const uint8_t* data, size_t size) {
  MemoryFs fs;
  PutValidFiles(&fs);
  fs.Put("quorvel.dax", std::string(reinterpret_cast<const char*>(data), size));
  for (int run = 1; run <= 2; ++run) {
    Stored before = Stored::Of(fs);
    Outcome outcome = RunQuorvel(&fs);
    CheckStatsRun(outcome, before, fs);
    if (!Completed(outcome)) continue;
    Stored after = Stored::Of(fs);
    if (run == 1)
      Require(after.marker == kToday,
              "a completed run of a new day left the day marker behind");
    // The door list holds three distinct keys, none inside another's record.
    Require(after.totals->size() == 90,
            "quorvel.dax does not hold one record per door");
    if (run == 2)
      Require(after.totals == before.totals,
              "a second run of the day changed quorvel.dax");
  }
}

}  // namespace
}  // namespace quorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorvel::fuzz::FuzzOne(data, size);
  return 0;
}
