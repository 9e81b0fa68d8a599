// A menu file as fuzzed bytes: a set-up run writes the door list from it,
// and a statistics run then reads that list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

namespace quorvel::fuzz {
namespace {

constexpr size_t kFirstRecord = 575;
constexpr size_t kRecordSize = 234;
constexpr size_t kCommandType = 179;  // its length byte

// Whole records whose command type begins with "D": each gives a line.
size_t DoorRecords(const std::string& menu) {
  size_t doors = 0;
  for (size_t at = kFirstRecord; at + kRecordSize <= menu.size();
       at += kRecordSize) {
    if (menu[at + kCommandType] != 0 && menu[at + kCommandType + 1] == 'D')
      ++doors;
  }
  return doors;
}

size_t LineEnds(const std::string& text) {
  size_t count = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos;
       at = text.find("\r\n", at + 2))
    ++count;
  return count;
}

void FuzzOne(const uint8_t* data, size_t size) {
  std::string menu(reinterpret_cast<const char*>(data), size);
  MemoryFs fs;
  PutValidFiles(&fs);
  fs.Put("MENUS\\MAIN.MNU", menu);
  Outcome setup = RunQvset(&fs);
  CheckSetupRun(setup);
  CheckOnlyRead(fs, "MENUS\\MAIN.MNU", menu);
  if (LastLine(setup.screen) != " presented in a raw format") return;
  auto door_list = fs.Get("quorvel.lst");
  Require(door_list.has_value(), "a completed set-up run wrote no door list");
  Require(LineEnds(*door_list) >= DoorRecords(menu),
          "the door list lacks a line for a door command");
  Stored before = Stored::Of(fs);
  Outcome stats = RunQuorvel(&fs);
  CheckStatsRun(stats, before, fs);
}

}  // namespace
}  // namespace quorvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quorvel::fuzz::FuzzOne(data, size);
  return 0;
}
