// DOS find-first / find-next over host directories. A search reads the whole
// directory at find first and hands the matches out sorted by name (bytes),
// so runs over the same directory list the same entries in the same order.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos_find.h"
#include "platform/dos_path.h"
#include "platform/dos_search.h"

namespace quorvel {
namespace {

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

std::string Reason(int err) { return std::strerror(err); }

void SetHostTime(time_t when, FoundEntry* found) {
  struct tm local {};
  CivilTime civil;  // year 0 when the time cannot be had: held to 1980
  if (::localtime_r(&when, &local) != nullptr) {
    civil.year = local.tm_year + 1900;
    civil.month = local.tm_mon + 1;
    civil.day = local.tm_mday;
    civil.hour = local.tm_hour;
    civil.minute = local.tm_min;
    civil.second = local.tm_sec;
  }
  SetDosTime(civil, found);
}

std::string JoinHost(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

class HostFind : public ListingFind {
 private:
  // Collects the matches of one directory, sorted by name.
  bool Read(const std::string& directory, const std::string& file_pattern,
            uint16_t attributes) override;
  bool Stat(const std::string& host_path, const std::string& name,
            FoundEntry* found);
};

bool HostFind::Read(const std::string& directory,
                    const std::string& file_pattern, uint16_t attributes) {
  std::string host_dir = directory.empty()
                             ? "."
                             : DosNameToHostPath(directory, PathUse::kExisting);
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr) {
    // A missing directory simply matches nothing, as on DOS.
    if (errno != ENOENT && errno != ENOTDIR)
      search_.Warn("list " + directory + ": " + Reason(errno));
    return false;
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    names.push_back(entry->d_name);
  }
  if (errno != 0) search_.Warn("list " + directory + ": " + Reason(errno));
  ::closedir(dir);
  // Sorted before anything is looked at, so warnings come in order too.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!search_.Wanted(HostEntry{name}, file_pattern)) continue;
    FoundEntry found;
    found.name = name;
    if (Stat(JoinHost(host_dir, name), name, &found))
      search_.Add(found, attributes);
  }
  return search_.Finish();
}

bool HostFind::Stat(const std::string& host_path, const std::string& name,
                    FoundEntry* found) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) {
    search_.Warn("skip " + name + ": " + Reason(errno));
    return false;
  }
  bool directory = S_ISDIR(st.st_mode);
  if (!directory && !S_ISREG(st.st_mode)) {
    search_.Warn("skip " + name + ": not a file or directory");
    return false;
  }
  if (directory) found->attribute |= kAttrDirectory;
  if (name[0] == '.' && !IsDotEntry(name)) found->attribute |= kAttrHidden;
  if (::access(host_path.c_str(), W_OK) != 0) found->attribute |= kAttrReadOnly;
  found->size = directory                           ? 0
                : uint64_t(st.st_size) > UINT32_MAX ? UINT32_MAX
                                                    : uint32_t(st.st_size);
  SetHostTime(st.st_mtime, found);
  return true;
}

}  // namespace

std::unique_ptr<DosFind> MakeHostFind() { return std::make_unique<HostFind>(); }

}  // namespace quorvel
