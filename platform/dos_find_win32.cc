// DOS find-first / find-next over Windows directories. A search reads the
// whole directory at find first and hands the matches out sorted by name
// (bytes). Only the entry's own name counts: a long name is passed over
// with a warning, its generated short name is never used.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos_find.h"
#include "platform/dos_path.h"
#include "platform/dos_search.h"
#include "platform/win32_text.h"

namespace quorvel {
namespace {

struct Listed {
  HostEntry entry;
  WIN32_FIND_DATAW data;
};

// A file time as local civil time, with the daylight-saving rule of that
// date, as the clock gives it.
CivilTime LocalTime(const FILETIME& when) {
  SYSTEMTIME utc, local;
  CivilTime civil;  // year 0 when the time cannot be had: held to 1980
  if (::FileTimeToSystemTime(&when, &utc) &&
      ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    civil.year = local.wYear;
    civil.month = local.wMonth;
    civil.day = local.wDay;
    civil.hour = local.wHour;
    civil.minute = local.wMinute;
    civil.second = local.wSecond;
  }
  return civil;
}

FoundEntry FromData(const std::string& name, const WIN32_FIND_DATAW& data) {
  FoundEntry found;
  found.name = name;
  // The low six attribute bits are DOS's own; the volume bit never comes.
  found.attribute = uint8_t(data.dwFileAttributes & 0x37);
  bool directory = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  found.size = directory || data.nFileSizeHigh != 0 ? 0 : data.nFileSizeLow;
  if (!directory && data.nFileSizeHigh != 0) found.size = UINT32_MAX;
  SetDosTime(LocalTime(data.ftLastWriteTime), &found);
  return found;
}

// The search pattern that lists every entry of a host directory.
std::wstring ListAll(const std::string& host_dir) {
  std::wstring dir = Utf8ToWide(host_dir);
  if (!dir.empty() && dir.back() != L'\\' && dir.back() != L'/' &&
      dir.back() != L':')
    dir += L'\\';
  return dir + L"*";
}

class HostFind : public ListingFind {
 private:
  bool Read(const std::string& directory, const std::string& file_pattern,
            uint16_t attributes) override;
  bool List(const std::string& directory, std::vector<Listed>* listed);
};

bool HostFind::List(const std::string& directory, std::vector<Listed>* listed) {
  std::string host_dir =
      directory.empty() ? "" : DosNameToHostPath(directory, PathUse::kExisting);
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW(ListAll(host_dir).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    // A missing directory simply matches nothing, as on DOS.
    DWORD err = ::GetLastError();
    if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND &&
        err != ERROR_DIRECTORY && err != ERROR_INVALID_NAME)
      search_.Warn("list " + directory + ": " + ErrorText(err));
    return false;
  }
  do {
    Listed one;
    one.entry.dos_name = WideToCp437(data.cFileName, &one.entry.name);
    one.data = data;
    listed->push_back(one);
  } while (::FindNextFileW(find, &data));
  DWORD err = ::GetLastError();
  if (err != ERROR_NO_MORE_FILES)
    search_.Warn("list " + directory + ": " + ErrorText(err));
  ::FindClose(find);
  return true;
}

bool HostFind::Read(const std::string& directory,
                    const std::string& file_pattern, uint16_t attributes) {
  std::vector<Listed> listed;
  if (!List(directory, &listed)) return false;
  // Sorted before anything is looked at, so warnings come in order too.
  std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    return a.entry.name < b.entry.name;
  });
  for (const Listed& one : listed) {
    if (search_.Wanted(one.entry, file_pattern))
      search_.Add(FromData(one.entry.name, one.data), attributes);
  }
  return search_.Finish();
}

}  // namespace

std::unique_ptr<DosFind> MakeHostFind() { return std::make_unique<HostFind>(); }

}  // namespace quorvel
