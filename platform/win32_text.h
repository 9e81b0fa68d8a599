// Text at the edge of the Windows API: the programs hold code page 437
// bytes, host paths are UTF-8 strings, and the API speaks UTF-16.
#ifndef PLATFORM_WIN32_TEXT_H_
#define PLATFORM_WIN32_TEXT_H_

#include <windows.h>

#include <string>
#include <string_view>

namespace quorvel {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
std::wstring Cp437ToWide(std::string_view text);
// False when a character has no code page 437 byte; it becomes "?".
bool WideToCp437(std::wstring_view text, std::string* out);
// The text for an error code, one line, in code page 437: for the common
// file errors the C library's words, so that messages read the same on every
// host; for the rest the system's own text.
std::string ErrorText(DWORD error);

}  // namespace quorvel

#endif  // PLATFORM_WIN32_TEXT_H_
