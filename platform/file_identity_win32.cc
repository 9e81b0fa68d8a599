// File identities on Windows: the volume serial number and file index of
// an open handle (links followed; a substituted drive or another spelling
// opens the same file), and the name with its directory made final,
// upper-cased as the file system folds it.
#include <windows.h>

#include <string>

#include "platform/dos_path.h"
#include "platform/file_identity.h"
#include "platform/win32_text.h"

namespace quorvel {
namespace {

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring FullPath(const std::wstring& path) {
  DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return full;
}

// Opens a file or directory for its attributes only.
HANDLE OpenForIdentity(const std::wstring& path) {
  return ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The final path of an open handle, links and substituted drives resolved;
// "" when the system cannot give it.
std::wstring FinalPath(HANDLE handle) {
  DWORD n = ::GetFinalPathNameByHandleW(handle, nullptr, 0, VOLUME_NAME_DOS);
  if (n == 0) return L"";
  std::wstring path(n, L'\0');
  n = ::GetFinalPathNameByHandleW(handle, path.data(), n, VOLUME_NAME_DOS);
  if (n == 0 || n >= path.size()) return L"";
  path.resize(n);
  return path;
}

// The final path of an existing directory, or the path itself.
std::wstring FinalDirectory(const std::wstring& dir) {
  HANDLE handle = OpenForIdentity(dir);
  if (handle == INVALID_HANDLE_VALUE) return dir;
  std::wstring final_path = FinalPath(handle);
  ::CloseHandle(handle);
  return final_path.empty() ? dir : final_path;
}

std::wstring Upper(std::wstring text) {
  if (!text.empty()) ::CharUpperBuffW(text.data(), DWORD(text.size()));
  return text;
}

std::string WideLeaf(const std::wstring& path) {
  size_t cut = path.find_last_of(L"\\/");
  return WideToUtf8(cut == std::wstring::npos ? path : path.substr(cut + 1));
}

}  // namespace

FileIdentity IdentifyHostFile(const std::string& dos_name) {
  std::wstring full =
      FullPath(Utf8ToWide(DosNameToHostPath(dos_name, PathUse::kCreate)));
  FileIdentity identity;
  size_t cut = full.find_last_of(L"\\/");
  if (cut == std::wstring::npos || cut + 1 == full.size()) {
    identity.name = WideToUtf8(Upper(FinalDirectory(full)));
  } else {
    identity.name = WideToUtf8(Upper(FinalDirectory(full.substr(0, cut)) +
                                     L"\\" + full.substr(cut + 1)));
  }
  identity.target_name = WideLeaf(full);
  HANDLE handle = OpenForIdentity(full);
  if (handle == INVALID_HANDLE_VALUE) return identity;
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(handle, &info)) {
    identity.directory = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    identity.id = std::to_string(info.dwVolumeSerialNumber) + ":" +
                  std::to_string(info.nFileIndexHigh) + ":" +
                  std::to_string(info.nFileIndexLow);
    std::wstring final_path = FinalPath(handle);
    if (!final_path.empty()) identity.target_name = WideLeaf(final_path);
  }
  ::CloseHandle(handle);
  return identity;
}

}  // namespace quorvel
