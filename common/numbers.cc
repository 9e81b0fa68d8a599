// Number text, rounding and the number-value parser.
#include "common/numbers.h"

#include <cmath>

namespace quorvel {
namespace {

// Clamps counts to 32 bits, divides and adds with halves going to even, and reads a number out of
// loose text. NumberValue first strips the blanks, then moves one position through sign, digits,
// fraction and exponent, each helper advancing it past what it took. AddRounded accepts any such
// result, infinities included, because it clamps before converting to an integer.
bool IsSkipped(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text with the skipped characters taken out.
std::string Compact(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (!IsSkipped(c)) out += c;
  }
  return out;
}

// Reads digits at pos into *value (as a long double) and counts them.
int ReadDigits(const std::string& s, size_t* pos, long double* value) {
  int count = 0;
  while (*pos < s.size() && IsDigit(s[*pos])) {
    *value = *value * 10 + (s[*pos] - '0');
    ++*pos;
    ++count;
  }
  return count;
}

bool ReadSign(const std::string& s, size_t* pos) {
  if (*pos < s.size() && (s[*pos] == '+' || s[*pos] == '-')) {
    return s[(*pos)++] == '-';
  }
  return false;
}

// The exponent at pos, or 0 (and pos unchanged) when none is complete.
long ReadExponent(const std::string& s, size_t* pos) {
  if (*pos >= s.size()) return 0;
  char c = s[*pos];
  if (c != 'E' && c != 'e' && c != 'D' && c != 'd') return 0;
  size_t at = *pos + 1;
  bool negative = ReadSign(s, &at);
  long exponent = 0;
  int digits = 0;
  while (at < s.size() && IsDigit(s[at])) {
    // Digits past this bound are still consumed but no longer counted, so the exponent stays at
    // 999999 or below and cannot overflow.
    if (exponent < 100000) exponent = exponent * 10 + (s[at] - '0');
    ++at;
    ++digits;
  }
  if (digits == 0) return 0;
  *pos = at;
  return negative ? -exponent : exponent;
}

}  // namespace

int32_t SaturateLong(int64_t value) {
  if (value > kLongMax) return int32_t(kLongMax);
  if (value < kLongMin) return int32_t(kLongMin);
  return int32_t(value);
}

int32_t SaturatingAdd(int32_t a, int32_t b) {
  return SaturateLong(int64_t(a) + int64_t(b));
}

std::string NumberText(int64_t value) { return std::to_string(value); }

int64_t DivideRoundHalfEven(int64_t numerator, int64_t denominator) {
  int64_t quotient = numerator / denominator;
  int64_t remainder = numerator % denominator;
  if (remainder < 0) {  // floor division, so the remainder is never negative
    remainder += denominator;
    --quotient;
  }
  // Doubling the remainder compares it with one half without fractions. For -3 / 2 the floor is -2
  // with remainder 1; twice 1 equals 2, a tie, and -2 is even, so it stays.
  int64_t twice = 2 * remainder;
  if (twice > denominator || (twice == denominator && quotient % 2 != 0))
    ++quotient;
  return quotient;
}

long double NumberValue(std::string_view text) {
  std::string s = Compact(text);
  size_t pos = 0;
  bool negative = ReadSign(s, &pos);
  long double mantissa = 0;
  int digits = ReadDigits(s, &pos, &mantissa);
  int fraction_digits = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    // The fraction goes on in the same mantissa: "1.25" gathers 125 with two fraction digits, and
    // the scale of -2 brings it back to 1.25.
    fraction_digits = ReadDigits(s, &pos, &mantissa);
    digits += fraction_digits;
  }
  // Zero leaves before the exponent is applied, since 0 times a power that overflowed to infinity
  // would be NaN.
  if (digits == 0 || mantissa == 0) return 0;
  long scale = ReadExponent(s, &pos) - fraction_digits;
  // A negative scale divides by a positive power, because 10 to the -1 has no exact binary form: 5
  // / 10 is rounded once.
  long double value =
      scale >= 0 ? mantissa * std::pow(10.0L, static_cast<long double>(scale))
                 : mantissa / std::pow(10.0L, static_cast<long double>(-scale));
  return negative ? -value : value;
}

int32_t AddRounded(int32_t accumulator, long double value) {
  long double sum = static_cast<long double>(accumulator) + value;
  if (std::isnan(sum)) return accumulator;
  // Both limits are tested before llrint, whose result is unspecified for values it cannot hold.
  if (sum >= static_cast<long double>(kLongMax)) return int32_t(kLongMax);
  if (sum <= static_cast<long double>(kLongMin)) return int32_t(kLongMin);
  return SaturateLong(
      std::llrint(sum));  // the default mode rounds half to even
}

}  // namespace quorvel
