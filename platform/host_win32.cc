// A Windows host. Variables are set through the C runtime, which passes
// them on to the process environment the Windows API reads.
#include <stdlib.h>

#include <string>

#include "platform/host.h"
#include "platform/win32_text.h"

namespace quorvel {

HostKind ThisHost() { return HostKind::kWindows; }

void SetEnvironment(const std::string& name, const std::string& value) {
  ::_wputenv_s(Utf8ToWide(name).c_str(), Utf8ToWide(value).c_str());
}

void UnsetEnvironment(const std::string& name) {
  // An empty value removes the variable.
  ::_wputenv_s(Utf8ToWide(name).c_str(), L"");
}

bool BecomeUnprivilegedUser() { return false; }

std::string CurrentDirectoryText() {
  DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return "";
  std::wstring wide(size, L'\0');
  DWORD got = ::GetCurrentDirectoryW(size, wide.data());
  if (got == 0 || got >= size) return "";
  wide.resize(got);
  std::string text;
  WideToCp437(wide, &text);
  return text;
}

}  // namespace quorvel
