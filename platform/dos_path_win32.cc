// DOS names to host paths on Windows: drive letters are native, and only a
// drive mapped by QUORVEL_DRIVE_X (an emulator's mount) is moved to its
// folder (see dos_path.h for the rules).
#include <windows.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_name.h"
#include "platform/dos_path.h"
#include "platform/win32_text.h"

namespace quorvel {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::string JoinParts(std::string base, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    if (!base.empty() && base.back() != '\\' && base.back() != '/' &&
        base.back() != ':')
      base += '\\';
    base += Cp437ToUtf8(part);
  }
  return base;
}

std::wstring FullPath(const std::wstring& path) {
  DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return L"";
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  full.resize(n);
  while (full.size() > 3 && IsSeparator(full.back())) full.pop_back();
  return full;
}

std::wstring CurrentDirectory() { return FullPath(L"."); }

bool SameText(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(),
                                int(b.size()), TRUE) == CSTR_EQUAL;
}

// The length of a mapped root when it holds the current directory, else 0.
size_t HoldsCurrentDirectory(const std::string& root) {
  std::wstring full = FullPath(Utf8ToWide(root));
  std::wstring cwd = CurrentDirectory();
  if (full.empty() || cwd.size() < full.size()) return 0;
  if (!SameText(cwd.substr(0, full.size()), full)) return 0;
  bool boundary = cwd.size() == full.size() || IsSeparator(full.back()) ||
                  IsSeparator(cwd[full.size()]);
  return boundary ? full.size() : 0;
}

// The mapped drive whose folder holds the current directory, the deepest
// one when several do; 0 when none does.
char CurrentMappedDrive() {
  char drive = 0;
  size_t depth = 0;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string root = DriveVariable(letter);
    if (root.empty()) continue;
    size_t length = HoldsCurrentDirectory(root);
    if (length == 0 || (drive != 0 && length <= depth)) continue;
    drive = letter;
    depth = length;
  }
  return drive;
}

std::string Resolve(const DosName& name) {
  char drive = name.drive;
  if (name.rooted && drive == 0) drive = CurrentMappedDrive();
  std::string root = drive == 0 ? "" : DriveVariable(drive);
  if (root.empty()) {
    // The host's own drive, or no drive: the name as it stands.
    std::string native;
    if (name.drive != 0) native = std::string(1, name.drive) + ":";
    if (name.rooted) native += '\\';
    return JoinParts(native, name.parts);
  }
  // A relative "X:name" while the current directory lies on X stays
  // relative; otherwise the name starts at the drive's folder.
  if (!name.rooted && HoldsCurrentDirectory(root) != 0)
    return JoinParts("", name.parts);
  return JoinParts(root, name.parts);
}

}  // namespace

std::string DriveVariable(char drive) {
  std::wstring variable = L"QUORVEL_DRIVE_";
  variable += wchar_t(drive);
  DWORD n = ::GetEnvironmentVariableW(variable.c_str(), nullptr, 0);
  if (n == 0) return "";
  std::wstring value(n, L'\0');
  n = ::GetEnvironmentVariableW(variable.c_str(), value.data(), n);
  value.resize(n);
  return WideToUtf8(value);
}

// The host folds case itself: no directory is searched for a name.
std::string LastPathSearchFailure() { return ""; }

std::string DosNameToHostPath(const std::string& dos_name, PathUse) {
  // A name that stands for the current directory is spelt ".", since an
  // empty path names nothing.
  std::string path = Resolve(ParseDosName(dos_name));
  return path.empty() ? "." : path;
}

}  // namespace quorvel
