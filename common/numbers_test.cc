// Tests for number text, rounding, saturation and the number-value parser.
#include "common/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace quorvel {
namespace {

// Runs the number helpers over tables of inputs and expected results, with SCOPED_TRACE naming the
// row that fails. The rows gather at the edges: ties, both ends of the 32-bit range, incomplete
// exponents and infinities. Results are compared exactly, long doubles too.
constexpr int32_t kMax = INT32_MAX;
constexpr int32_t kMin = INT32_MIN;
constexpr long double kInf = std::numeric_limits<long double>::infinity();

TEST(NumberText, IsPlainDecimalDigits) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {-7, "-7"},
      {10, "10"},
      {1234, "1234"},
      {kMax, "2147483647"},
      {kMin, "-2147483648"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumberText(c.value), c.text);
  }
}

// Negative rows matter because C++ division truncates toward zero while the function works from
// the floor: -7 / 2 becomes -4 with remainder 1, a tie that stays on the even -4. The rows with 3
// as the denominator have no ties and go to the nearer side, so 7 / 3 gives 2 and 8 / 3 gives 3.
TEST(DivideRoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const struct {
    int64_t numerator;
    int64_t denominator;
    int64_t quotient;
  } cases[] = {
      {1, 2, 0},
      {3, 2, 2},
      {5, 2, 2},
      {7, 2, 4},
      {-1, 2, 0},
      {-3, 2, -2},
      {-5, 2, -2},
      {-7, 2, -4},
      {30, 60, 0},
      {90, 60, 2},
      {150, 60, 2},
      {10203, 60, 170},
      {0, 7, 0},
      {6, 3, 2},
      {-6, 3, -2},
      {7, 3, 2},
      {8, 3, 3},
      {-7, 3, -2},
      {-8, 3, -3},
      {240000, 2500, 96},
      // Exact for numerators far beyond a long: a huge log's percentage.
      {int64_t{5000000000} * 100, int64_t{7000000000}, 71},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.numerator) + " / " +
                 std::to_string(c.denominator));
    EXPECT_EQ(DivideRoundHalfEven(c.numerator, c.denominator), c.quotient);
  }
}

TEST(SaturateLong, ClampsToThe32BitRange) {
  EXPECT_EQ(SaturateLong(0), 0);
  EXPECT_EQ(SaturateLong(-5), -5);
  EXPECT_EQ(SaturateLong(kMax), kMax);
  // Widened before the addition, since kMax + 1 in 32 bits would overflow before the call is made.
  EXPECT_EQ(SaturateLong(int64_t{kMax} + 1), kMax);
  EXPECT_EQ(SaturateLong(kMin), kMin);
  EXPECT_EQ(SaturateLong(int64_t{kMin} - 1), kMin);
  EXPECT_EQ(SaturateLong(INT64_MAX), kMax);
  EXPECT_EQ(SaturateLong(INT64_MIN), kMin);
}

TEST(SaturatingAdd, StopsAtTheLimitsInsteadOfWrapping) {
  EXPECT_EQ(SaturatingAdd(1, 2), 3);
  EXPECT_EQ(SaturatingAdd(kMax - 1, 1), kMax);
  EXPECT_EQ(SaturatingAdd(kMax, 1), kMax);
  EXPECT_EQ(SaturatingAdd(kMax, kMax), kMax);
  EXPECT_EQ(SaturatingAdd(kMin, -1), kMin);
  EXPECT_EQ(SaturatingAdd(kMin, kMin), kMin);
  // The opposite limits add up to -1, inside the range, so nothing is clamped.
  EXPECT_EQ(SaturatingAdd(kMax, kMin), -1);
}

// An exponent without digits is not taken, so "1E+" is 1. Blanks go before parsing starts, so "-
// 12" is -12 and "1 E 3" is 1000. One sign at most is read, so "+-5" meets no digit and gives 0.
TEST(NumberValue, ReadsTheLeadingNumberOfAText) {
  const struct {
    const char* text;
    long double value;
  } cases[] = {
      {" 1 2 3", 123},  // joined from the time field " 1: 2: 3"
      {" 1: 2: 3", 1},  // a colon cannot continue a number
      {"010203", 10203}, {"001230", 1230},   {"\t1\r\n2 ", 12},
      {"", 0},           {"   ", 0},         {"abc", 0},
      {"-", 0},          {"+5", 5},          {"-12", -12},
      {"- 12", -12},     {"+-5", 0},         {"1.5", 1.5L},
      {"5.", 5},         {".5", 0.5L},       {".", 0},
      {"1.2.3", 1.2L},   {"1E3", 1000},      {"1e3", 1000},
      {"2d2", 200},      {"2D+2", 200},      {"5e-1", 0.5L},
      {"1 E 3", 1000},   {"0.5D1", 5},       {"1e", 1},
      {"1E+", 1},        {"1E-", 1},         {"12ab", 12},
      {"12:34", 12},     {".E5", 0},         {"0E9999", 0},
      {"9E9999", kInf},  {"-9E9999", -kInf}, {"9E-9999", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // Exact equality holds for fractions too: "1.2" is computed as 12 / 10, rounded once, which is
    // the value of the literal 1.2L. Infinities of the same sign also compare equal.
    EXPECT_EQ(NumberValue(c.text), c.value);
  }
}

// The sum is rounded, not the value added: 1 + 0.5 is 1.5 and goes to 2, while rounding 0.5 first
// would give 1. With 2 as the accumulator the same 0.5 makes 2.5, which goes back to 2.
TEST(AddRounded, RoundsTheSumHalfToEvenAndSaturates) {
  const struct {
    int32_t accumulator;
    long double value;
    int32_t sum;
  } cases[] = {
      {0, 0.5L, 0},
      {0, 1.5L, 2},
      {0, 2.5L, 2},
      {1, 0.5L, 2},
      {2, 0.5L, 2},
      {0, -0.5L, 0},
      {0, -1.5L, -2},
      {0, 0.6L, 1},
      {0, 0.4L, 0},
      {10203, 1230, 11433},
      {100, 0, 100},
      {5, -7, -2},
      {kMax, 1, kMax},
      {kMax - 1, 0.6L, kMax},
      {kMax, -0.5L, kMax - 1},  // kMax is odd
      {kMin, -1, kMin},
      {kMin, 0.5L, kMin},  // kMin is even
      {0, 1e30L, kMax},
      {0, -1e30L, kMin},
      {5, kInf, kMax},
      {5, -kInf, kMin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.accumulator) + " + " +
                 std::to_string(static_cast<double>(c.value)));
    EXPECT_EQ(AddRounded(c.accumulator, c.value), c.sum);
  }
}

}  // namespace
}  // namespace quorvel
