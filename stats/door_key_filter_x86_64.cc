// The vector bodies of x86-64 builds: AVX2 where the CPU has it, SSE2 (which
// every x86-64 CPU has) elsewhere.
#include "stats/door_key_filter.h"

namespace quorvel {

std::span<const FilterBody> VectorBodies() {
  static const FilterBody kBodies[] = {
      {ScanBody::kAvx2, "avx2", Avx2Runs, Avx2Filter, Avx2FoldUpper},
      {ScanBody::kSse2, "sse2", Sse2Runs, Sse2Filter, Sse2FoldUpper},
  };
  return kBodies;
}

}  // namespace quorvel
