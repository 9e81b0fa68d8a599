// The system-operator log with a door list, both fuzzed: the first byte
// gives the length of the door list, the bytes after it are the log.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

namespace quorvel::fuzz {
namespace {

void FuzzOne(const uint8_t* data, size_t size) {
  if (size == 0) return;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t split = std::min<size_t>(data[0], rest.size());
  std::string door_list = rest.substr(0, split);
  std::string log = rest.substr(split);
  MemoryFs fs;
  PutValidFiles(&fs);
  fs.Put("quorvel.lst", door_list);
  fs.Put("LOGS\\sysop.log", log);
  Stored before = Stored::Of(fs);
  Outcome outcome = RunQuorvel(&fs);
  CheckStatsRun(outcome, before, fs);
  CheckOnlyRead(fs, "quorvel.lst", door_list);
  CheckOnlyRead(fs, "LOGS\\sysop.log", log);
  if (Completed(outcome))
    Require(fs.Get("quorvel.dmf") == kToday,
            "a completed run of a new day left the day marker behind");
}

}  // namespace
}  // namespace quorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorvel::fuzz::FuzzOne(data, size);
  return 0;
}
