// Numbers as the programs show and count them: longs (signed 32-bit) that
// saturate instead of wrapping, number text, and rounding half to even.
#ifndef COMMON_NUMBERS_H_
#define COMMON_NUMBERS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

constexpr int64_t kLongMax = INT32_MAX;
constexpr int64_t kLongMin = INT32_MIN;

// Clamps a value to the range of a long.
int32_t SaturateLong(int64_t value);
int32_t SaturatingAdd(int32_t a, int32_t b);

// Decimal digits, "-" before a negative value, no spaces, no leading zeros.
std::string NumberText(int64_t value);

// numerator / denominator rounded to the nearest whole number, a half going
// to the even neighbour. The denominator must be positive.
int64_t DivideRoundHalfEven(int64_t numerator, int64_t denominator);

// The number value of a text: spaces, tabs, LF and CR skipped wherever they
// stand; an optional sign; digits with an optional point and fraction; an
// optional exponent (E or D, either case, optional sign, digits). Reading
// stops at the first character that cannot continue the number; no digits
// give 0. Infinite for an exponent too large to hold.
long double NumberValue(std::string_view text);

// accumulator + value rounded half to even, saturated to a long.
int32_t AddRounded(int32_t accumulator, long double value);

}  // namespace quorvel

#endif  // COMMON_NUMBERS_H_
