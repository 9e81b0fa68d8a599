// The vector bodies of x86-64 builds: AVX-512 (BW, VBMI and VBMI2) where
// the CPU has it, else AVX2, else SSSE3, else SSE2 (which every x86-64 CPU
// has). All four filters are case-blind.
#include "stats/fast_scan/door_key_filter.h"

namespace quorvel {

std::span<const FilterBody> VectorBodies() {
  static const FilterBody kBodies[] = {
      {ScanBody::kAvx512, "avx512", Avx512Runs, Avx512Filter, nullptr, true,
       Avx512KeepHeads},
      {ScanBody::kAvx2, "avx2", Avx2Runs, Avx2Filter, nullptr, false,
       Avx2KeepHeads},
      {ScanBody::kSsse3, "ssse3", Ssse3Runs, Ssse3Filter, nullptr},
      {ScanBody::kSse2, "sse2", Sse2Runs, Sse2Filter, nullptr},
  };
  return kBodies;
}

}  // namespace quorvel
