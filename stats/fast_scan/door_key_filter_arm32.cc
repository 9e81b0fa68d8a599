// The vector body of 32-bit ARM builds: NEON, where the kernel reports it.
// This file is built without NEON, so that asking runs on any ARM CPU.
#include <asm/hwcap.h>
#include <sys/auxv.h>

#include "stats/fast_scan/door_key_filter.h"

namespace quorvel {

bool NeonRuns() { return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0; }

std::span<const FilterBody> VectorBodies() {
  static const FilterBody kBodies[] = {
      {ScanBody::kNeon, "neon", NeonRuns, NeonFilter, NeonFoldUpper},
  };
  return kBodies;
}

}  // namespace quorvel
