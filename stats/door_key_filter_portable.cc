// The wide-vector bodies on CPUs that have none: never available, never
// entered.
#include "stats/door_key_filter.h"

namespace quorvel {

bool WideFilterAvailable() { return false; }

void WideFilter(const KeyFilter&, const char*, size_t, CandidateFound, void*,
                uint32_t*) {}

void WideFoldUpper(char*, size_t) {}

}  // namespace quorvel
