// The wide-vector bodies on CPUs that have none: never available, never
// entered.
#include "stats/door_key_filter.h"

namespace quorvel {

bool WideFilterAvailable() { return false; }

size_t WideFilter(const KeyFilter&, const char*, size_t, size_t, uint32_t*,
                  uint32_t**) {
  return 0;
}

bool WideFoldUpper(char*, size_t) { return false; }

}  // namespace quorvel
