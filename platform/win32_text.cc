// Conversions between the programs' bytes, UTF-8 paths and UTF-16.
#include "platform/win32_text.h"

#include "platform/cp437.h"

namespace quorvel {

// Converts UTF-8 through the Windows calls, and code page 437 one character at a time through the
// cp437 functions. ErrorText builds on the latter: it prefers fixed words for common errors, and
// otherwise trims the system's UTF-16 message and passes it to WideToCp437.
std::wstring Utf8ToWide(std::string_view text) {
  // The API treats a length of zero as an error, so empty text never reaches it.
  if (text.empty()) return L"";
  // Without a buffer the call only measures. As the length is given, no terminator is counted and
  // n is the exact size.
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()),
                                nullptr, 0);
  std::wstring wide(size_t(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(),
                        n);
  return wide;
}

std::string WideToUtf8(std::wstring_view text) {
  if (text.empty()) return "";
  // For CP_UTF8 the last two arguments must be null, or the call fails.
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()),
                                nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(),
                        n, nullptr, nullptr);
  return utf8;
}

std::wstring Cp437ToWide(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  // The cast keeps bytes from 0x80 up positive where char is signed: 0xfe is looked up as 254, not
  // -2.
  for (char c : text)
    wide += wchar_t(Cp437ToUnicode(static_cast<unsigned char>(c)));
  return wide;
}

bool WideToCp437(std::wstring_view text, std::string* out) {
  out->clear();
  bool all = true;
  for (wchar_t w : text) {
    char byte;
    if (!UnicodeToCp437(char32_t(w), &byte)) {
      // The loop goes on after a miss, so out gets one byte for each UTF-16 unit.
      byte = '?';
      all = false;
    }
    *out += byte;
  }
  return all;
}

namespace {

// Null means there is no fixed wording and the caller must ask the system.
const char* CommonErrorText(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return "Permission denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    default:
      return nullptr;
  }
}

}  // namespace

std::string ErrorText(DWORD error) {
  if (const char* common = CommonErrorText(error)) return common;
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the call stores a pointer to memory it allocates, hence the cast and the
  // LocalFree below.
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n == 0 ? L"" : std::wstring(buffer, n);
  if (buffer != nullptr) ::LocalFree(buffer);
  // System messages usually end in ".\r\n", which would break up the line they are put in.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' ||
                           text.back() == L' ' || text.back() == L'.'))
    text.pop_back();
  if (text.empty()) return "error " + std::to_string(error);
  std::string out;
  WideToCp437(text, &out);
  return out;
}

}  // namespace quorvel
