// What every vector body promises at the end of the positions it is given:
// nothing at or past the end is named or marked, though the body reads
// the bytes there.
#include "stats/fast_scan/door_key_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// Tables that let every position through, so that a body names each
// position it looks at.
KeyFilter EveryPosition() {
  KeyFilter filter;
  std::memset(filter.exact, 0xFF, sizeof filter.exact);
  std::memset(filter.low5, 0xFF, sizeof filter.low5);
  std::memset(filter.high3, 0xFF, sizeof filter.high3);
  std::memset(filter.low4, 0xFF, sizeof filter.low4);
  std::memset(filter.high4, 0xFF, sizeof filter.high4);
  std::memset(filter.blind, 0xFF, sizeof filter.blind);
  std::memset(filter.seven, 0xFF, sizeof filter.seven);
  return filter;
}

TEST(FilterBodies, NameAndMarkNothingAtOrPastTheEnd) {
  const KeyFilter filter = EveryPosition();
  // CR LF pairs and lone CRs; the slice ends inside the text, so the
  // bytes past its end are line ends too.
  std::string text;
  while (text.size() < 256 + kTextSlack) text += "\r\nab\r";
  int bodies = 0;
  for (const FilterBody& body : VectorBodies()) {
    if (!body.runs()) continue;
    ++bodies;
    for (size_t end : {1, 2, 63, 64, 65, 127, 130, 256}) {
      SCOPED_TRACE(std::string(body.name) + ", end " + std::to_string(end));
      std::vector<uint64_t> crs(8, ~uint64_t(0));
      std::vector<uint32_t> ends_before(8, 0);
      std::vector<uint32_t> candidates(end + 64);
      SliceMarks marks{crs.data(), ends_before.data()};
      size_t found =
          body.filter(filter, text.data(), 0, end, candidates.data(), &marks);
      ASSERT_EQ(found, end);
      for (size_t p = 0; p < end; ++p) ASSERT_EQ(candidates[p], p);
      uint32_t ends = 0;
      for (size_t w = 0; w * 64 < end; ++w) {
        EXPECT_EQ(ends_before[w], ends) << "word " << w;
        uint64_t want = 0;
        for (size_t p = w * 64; p < end && p < w * 64 + 64; ++p) {
          if (text[p] != '\r') continue;
          want |= uint64_t(1) << (p % 64);
          ends += 1 + (text[p + 1] == '\n');
        }
        EXPECT_EQ(crs[w], want) << "word " << w;
      }
      EXPECT_EQ(marks.ends, ends);
      EXPECT_FALSE(marks.special);
    }
  }
  if (bodies == 0) GTEST_SKIP() << "no vector body runs on this CPU";
}

}  // namespace
}  // namespace quorvel
