// CPU families without a vector body: the portable body alone.
#include "stats/fast_scan/door_key_filter.h"

namespace quorvel {

std::span<const FilterBody> VectorBodies() { return {}; }

}  // namespace quorvel
