// Code page 437 bytes as Unicode: UTF-8 for terminals that speak it, code
// points for hosts whose names and screens are Unicode.
#ifndef PLATFORM_CP437_H_
#define PLATFORM_CP437_H_

#include <string>
#include <string_view>

namespace quorvel {

// Bytes 00h to 7Fh stay as they are; 80h to FFh become their UTF-8 glyphs.
std::string Cp437ToUtf8(std::string_view text);

// The Unicode code point of one code page 437 byte.
char32_t Cp437ToUnicode(unsigned char byte);

// The code page 437 byte of a code point; false when the code page has none
// (bytes below 80h stand for themselves).
bool UnicodeToCp437(char32_t code, char* byte);

}  // namespace quorvel

#endif  // PLATFORM_CP437_H_
