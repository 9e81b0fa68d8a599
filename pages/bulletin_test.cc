#include "pages/bulletin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pages/test_history.h"

namespace quorvel {
namespace {

std::string Golden(const std::string& name) {
  std::ifstream in(std::string(QUORVEL_SOURCE_DIR) + "/pages/testdata/" + name,
                   std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The bulletin byte for byte: code page 437 boxes, CR LF, 79 columns, the
// month's top doors with their change from the month before.
TEST(Bulletin, MatchesItsGoldenFile) {
  PageFigures figures =
      SumFigures(testing::TestHistory(), testing::TestDoorNames(), {}, false);
  const std::string bulletin = Bulletin(figures);
  EXPECT_EQ(bulletin, Golden("qvtop10.txt"));
  std::istringstream lines(bulletin);
  for (std::string line; std::getline(lines, line, '\n');) {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r');
    EXPECT_EQ(line.size(), 80u) << line;
  }
}

TEST(Bulletin, SaysSoWithoutAnyUse) {
  PageFigures figures = SumFigures({}, testing::TestDoorNames(), {}, false);
  EXPECT_EQ(Bulletin(figures), Golden("qvtop10-empty.txt"));
}

}  // namespace
}  // namespace quorvel
