// The filter body for ARM CPUs with NEON (every 64-bit ARM CPU; 32-bit ones
// that report it), 8 positions a step. On 32-bit ARM this file alone is
// built for NEON, and entered only when the CPU reports it. It uses only the
// operations both instruction sets share.
#include <arm_neon.h>

#include "stats/fast_scan/door_key_filter.h"

namespace quorvel {
namespace {

uint8x8_t Load(const char* p) {
  return vld1_u8(reinterpret_cast<const uint8_t*>(p));
}

// One bit per lane that is all ones.
unsigned Mask(uint8x8_t lanes) {
  static const uint8_t kBits[8] = {1, 2, 4, 8, 16, 32, 64, 128};
  uint8x8_t bits = vand_u8(lanes, vld1_u8(kBits));
  bits = vpadd_u8(bits, bits);
  bits = vpadd_u8(bits, bits);
  bits = vpadd_u8(bits, bits);
  return vget_lane_u8(bits, 0);
}

struct Tables {
  uint8x8x4_t low[kFingerprint];
  uint8x8_t high[kFingerprint];
};

// The buckets that bytes v allow as fingerprint byte k.
uint8x8_t Allowed(const Tables& t, int k, uint8x8_t v) {
  uint8x8_t low = vtbl4_u8(t.low[k], vand_u8(v, vdup_n_u8(31)));
  return vand_u8(low, vtbl1_u8(t.high[k], vshr_n_u8(v, 5)));
}

uint32_t* AppendPositions(uint32_t* out, uint32_t base, uint64_t bits) {
  for (; bits != 0; bits &= bits - 1)
    *out++ = base + unsigned(__builtin_ctzll(bits));
  return out;
}

}  // namespace

size_t NeonFilter(const KeyFilter& filter, const char* text, size_t start,
                  size_t end, uint32_t* candidates, SliceMarks* marks) {
  Tables t;
  for (int k = 0; k < kFingerprint; ++k) {
    for (int i = 0; i < 4; ++i)
      t.low[k].val[i] = vld1_u8(filter.low5[k] + 8 * i);
    t.high[k] = vld1_u8(filter.high3[k]);
  }
  const int width = filter.width;
  const uint8x8_t cr = vdup_n_u8('\r');
  const uint8x8_t lf = vdup_n_u8('\n');
  const uint8x8_t eof = vdup_n_u8(0x1A);
  uint32_t* next_candidate = candidates;
  uint64_t special = 0, lone = 0;
  uint32_t ends = marks->ends;
  // 64 positions a step, 8 at a time; the last step cut at the end.
  for (size_t base = start; base < end; base += 64) {
    uint64_t crs = 0, lf_next = 0, lone_here = 0, odd = 0, mask = 0;
    for (int i = 0; i < 64; i += 8) {
      const char* p = text + base + size_t(i);
      uint8x8_t v = Load(p);
      uint8x8_t is_cr = vceq_u8(v, cr);
      uint8x8_t is_lf_next = vceq_u8(Load(p + 1), lf);
      uint8x8_t is_lone =
          vbic_u8(vand_u8(is_lf_next, vceq_u8(Load(p + 2), cr)), is_cr);
      crs |= uint64_t(Mask(is_cr)) << i;
      lf_next |= uint64_t(Mask(is_lf_next)) << i;
      lone_here |= uint64_t(Mask(is_lone)) << i;
      odd |= uint64_t(Mask(vorr_u8(vceq_u8(v, vdup_n_u8(0)), vceq_u8(v, eof))))
             << i;
      uint8x8_t hit = Allowed(t, 0, v);
      if (width > 1) hit = vand_u8(hit, Allowed(t, 1, Load(p + 1)));
      if (width > 2) hit = vand_u8(hit, Allowed(t, 2, Load(p + 2)));
      if (width > 3) hit = vand_u8(hit, Allowed(t, 3, Load(p + 3)));
      mask |= uint64_t(Mask(vtst_u8(hit, hit))) << i;
    }
    if (end - base < 64) {
      uint64_t inside = (uint64_t(1) << (end - base)) - 1;
      crs &= inside;
      lone_here &= inside;
      odd &= inside;
      mask &= inside;
    }
    marks->crs[base / 64] = crs;
    marks->ends_before[base / 64] = ends;
    ends += unsigned(__builtin_popcountll(crs) +
                     __builtin_popcountll(crs & lf_next));
    special |= odd;
    lone |= lone_here;
    next_candidate = AppendPositions(next_candidate, uint32_t(base), mask);
  }
  marks->ends = ends;
  if (special != 0) marks->special = true;
  if (lone != 0) marks->lone_lf_cr = true;
  return size_t(next_candidate - candidates);
}

void NeonFoldUpper(char* text, size_t n) {
  auto* bytes = reinterpret_cast<uint8_t*>(text);
  const uint8x16_t a = vdupq_n_u8('a');
  const uint8x16_t letters = vdupq_n_u8(26);
  const uint8x16_t bit = vdupq_n_u8(0x20);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    uint8x16_t v = vld1q_u8(bytes + i);
    uint8x16_t lower = vcltq_u8(vsubq_u8(v, a), letters);
    vst1q_u8(bytes + i, veorq_u8(v, vandq_u8(lower, bit)));
  }
  for (; i < n; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = char(text[i] - 32);
}

}  // namespace quorvel
