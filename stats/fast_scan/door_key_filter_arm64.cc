// The vector body of 64-bit ARM builds: NEON, which every such CPU has.
#include "stats/fast_scan/door_key_filter.h"

namespace quorvel {

bool NeonRuns() { return true; }

std::span<const FilterBody> VectorBodies() {
  static const FilterBody kBodies[] = {
      {ScanBody::kNeon, "neon", NeonRuns, NeonFilter, NeonFoldUpper},
  };
  return kBodies;
}

}  // namespace quorvel
