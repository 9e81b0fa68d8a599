// The door list quorvel.lst as fuzzed bytes, read by a statistics run on a
// new day and by a second run of the same day.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

namespace quorvel::fuzz {
namespace {

void FuzzOne(const uint8_t* data, size_t size) {
  std::string door_list(reinterpret_cast<const char*>(data), size);
  MemoryFs fs;
  PutValidFiles(&fs);
  fs.Put("quorvel.lst", door_list);
  auto log = fs.Get("LOGS\\sysop.log");
  auto config = fs.Get("config.tg");
  for (int run = 1; run <= 2; ++run) {
    Stored before = Stored::Of(fs);
    Outcome outcome = RunQuorvel(&fs);
    CheckStatsRun(outcome, before, fs);
    CheckOnlyRead(fs, "quorvel.lst", door_list);
    CheckOnlyRead(fs, "LOGS\\sysop.log", log);
    CheckOnlyRead(fs, "config.tg", config);
    if (run == 2 && Completed(outcome))
      Require(Stored::Of(fs).marker == before.marker,
              "a second run of the day changed the day marker");
  }
}

}  // namespace
}  // namespace quorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorvel::fuzz::FuzzOne(data, size);
  return 0;
}
