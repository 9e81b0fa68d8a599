// config.tg as fuzzed bytes, read by a statistics run (the log directory)
// and then by a set-up run (the menu directory).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

namespace quorvel::fuzz {
namespace {

constexpr size_t kLogDirectoryAt = 322;  // its length byte

// The log directory as config.tg holds it, cut at the end of the file.
std::string LogDirectory(const std::string& config) {
  if (config.size() <= kLogDirectoryAt) return "";
  size_t length = static_cast<unsigned char>(config[kLogDirectoryAt]);
  return config.substr(kLogDirectoryAt + 1, length);
}

void FuzzOne(const uint8_t* data, size_t size) {
  std::string config(reinterpret_cast<const char*>(data), size);
  MemoryFs fs;
  PutValidFiles(&fs);
  fs.Put("config.tg", config);
  // An empty log directory finds the log in the current directory.
  fs.Put("sysop.log", ValidLog());
  auto log = fs.Get("LOGS\\sysop.log");
  Stored before = Stored::Of(fs);
  Outcome stats = RunQuorvel(&fs);
  NameLogPlainly(&stats, LogDirectory(config));
  CheckStatsRun(stats, before, fs);
  CheckOnlyRead(fs, "config.tg", config);
  CheckOnlyRead(fs, "LOGS\\sysop.log", log);
  CheckOnlyRead(fs, "quorvel.lst", ValidDoorList());
  fs.Put("config.tg", config);
  Stored kept = Stored::Of(fs);
  Outcome setup = RunQvset(&fs);
  CheckSetupRun(setup);
  CheckOnlyRead(fs, "config.tg", config);
  Stored after_setup = Stored::Of(fs);
  Require(
      after_setup.totals == kept.totals && after_setup.marker == kept.marker,
      "the set-up run touched the statistics files");
}

}  // namespace
}  // namespace quorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorvel::fuzz::FuzzOne(data, size);
  return 0;
}
