// Code page 437 bytes as UTF-8, for terminals that speak UTF-8.
#ifndef PLATFORM_CP437_H_
#define PLATFORM_CP437_H_

#include <string>
#include <string_view>

namespace quorvel {

// Bytes 00h to 7Fh stay as they are; 80h to FFh become their UTF-8 glyphs.
std::string Cp437ToUtf8(std::string_view text);

}  // namespace quorvel

#endif  // PLATFORM_CP437_H_
