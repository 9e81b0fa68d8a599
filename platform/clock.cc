// Readings of a clock turned into civil time.
#include "platform/clock.h"

namespace quorvel {

CivilTime NowTruncated(Clock& clock) {
  int64_t seconds;
  int micros;
  clock.Now(&seconds, &micros);
  return clock.Local(seconds);
}

CivilTime NowRounded(Clock& clock) {
  int64_t seconds;
  int micros;
  clock.Now(&seconds, &micros);
  // A half second goes to the even second, as every rounding here does.
  if (micros > 500000 || (micros == 500000 && seconds % 2 != 0)) ++seconds;
  return clock.Local(seconds);
}

}  // namespace quorvel
