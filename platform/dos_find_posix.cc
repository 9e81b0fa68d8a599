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

namespace quorvel {
namespace {

constexpr char kRefusedInNames[] = " \"*+,/:;<=>?[\\]|";

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

// One part of an 11-character name: letters upper-cased, "*" widened to "?"
// up to the end of the part, the rest padded with spaces.
void PutPart(std::string_view part, size_t width, std::string* out) {
  std::string field;
  for (char c : part) {
    if (field.size() == width) break;
    if (c == '*') {
      field.append(width - field.size(), '?');
      break;
    }
    field += Upper(c);
  }
  field.append(width - field.size(), ' ');
  *out += field;
}

// The name the way DOS compares it: 8 characters of name, 3 of extension.
std::string ElevenCharacters(std::string_view name) {
  if (IsDotEntry(name))
    return std::string(name) + std::string(11 - name.size(), ' ');
  size_t dot = name.find('.');
  std::string out;
  PutPart(name.substr(0, dot), 8, &out);
  PutPart(dot == std::string_view::npos ? "" : name.substr(dot + 1), 3, &out);
  return out;
}

// A plain wildcard match, case-blind, for names DOS could not hold: it only
// decides whether such a name is worth a warning.
bool GlobMatch(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  if (pattern[0] == '*')
    return GlobMatch(pattern.substr(1), name) ||
           (!name.empty() && GlobMatch(pattern, name.substr(1)));
  if (name.empty()) return false;
  if (pattern[0] != '?' && Upper(pattern[0]) != Upper(name[0])) return false;
  return GlobMatch(pattern.substr(1), name.substr(1));
}

std::string Reason(int err) { return std::strerror(err); }

struct Found {
  std::string name;
  uint8_t attribute = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t size = 0;
};

void PutWord(uint8_t* at, uint16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void Deliver(const Found& found, uint8_t* area) {
  area[dta::kAttribute] = found.attribute;
  PutWord(area + dta::kTime, found.time);
  PutWord(area + dta::kDate, found.date);
  PutWord(area + dta::kFileSize, uint16_t(found.size));
  PutWord(area + dta::kFileSize + 2, uint16_t(found.size >> 16));
  std::memcpy(area + dta::kName, found.name.c_str(), found.name.size() + 1);
}

// The DOS date and time words of a host time, held to the years DOS knows.
void SetDosTime(time_t when, Found* found) {
  struct tm local {};
  if (::localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
    found->date = (1 << 5) | 1;  // 1 January 1980, 00:00
    found->time = 0;
    return;
  }
  if (local.tm_year > 207) {
    found->date = uint16_t((127 << 9) | (12 << 5) | 31);
    found->time = uint16_t((23 << 11) | (59 << 5) | 29);
    return;
  }
  found->date = uint16_t(((local.tm_year - 80) << 9) |
                         ((local.tm_mon + 1) << 5) | local.tm_mday);
  found->time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) |
                         (local.tm_sec / 2));
}

std::string JoinHost(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

class HostFind : public DosFind {
 public:
  bool FindFirst(const std::string& pattern, uint16_t attributes,
                 uint8_t* transfer_area) override {
    found_.clear();
    next_ = 0;
    std::string directory, file_pattern;
    SplitDosPattern(pattern, &directory, &file_pattern);
    if (!Read(directory, file_pattern, attributes)) return false;
    return FindNext(transfer_area);
  }

  bool FindNext(uint8_t* transfer_area) override {
    if (next_ >= found_.size()) return false;
    Deliver(found_[next_++], transfer_area);
    return true;
  }

  std::vector<std::string> TakeWarnings() override {
    std::vector<std::string> taken;
    taken.swap(warnings_);
    return taken;
  }

 private:
  // Collects the matches of one directory, sorted by name.
  bool Read(const std::string& directory, const std::string& file_pattern,
            uint16_t attributes);
  // Adds one directory entry when it matches and the attributes allow it.
  void Consider(const std::string& host_dir, const std::string& name,
                const std::string& file_pattern, uint16_t attributes);
  bool Stat(const std::string& host_path, const std::string& name,
            Found* found);
  void Warn(const std::string& line) { warnings_.push_back(line); }

  std::vector<Found> found_;
  size_t next_ = 0;
  std::vector<std::string> warnings_;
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
      Warn("list " + directory + ": " + Reason(errno));
    return false;
  }
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    names.push_back(entry->d_name);
  }
  if (errno != 0) Warn("list " + directory + ": " + Reason(errno));
  ::closedir(dir);
  // Sorted before anything is looked at, so warnings come in order too.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    Consider(host_dir, name, file_pattern, attributes);
  return !found_.empty();
}

void HostFind::Consider(const std::string& host_dir, const std::string& name,
                        const std::string& file_pattern, uint16_t attributes) {
  if (!IsDosName(name)) {
    if (GlobMatch(file_pattern, name))
      Warn("skip " + name + ": not a DOS 8.3 name");
    return;
  }
  if (!DosWildcardMatch(file_pattern, name)) return;
  Found found;
  found.name = name;
  if (!Stat(JoinHost(host_dir, name), name, &found)) return;
  if ((found.attribute & kAttrDirectory) && !(attributes & kAttrDirectory))
    return;
  if ((found.attribute & kAttrHidden) && !(attributes & kAttrHidden)) return;
  found_.push_back(found);
}

bool HostFind::Stat(const std::string& host_path, const std::string& name,
                    Found* found) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) {
    Warn("skip " + name + ": " + Reason(errno));
    return false;
  }
  bool directory = S_ISDIR(st.st_mode);
  if (!directory && !S_ISREG(st.st_mode)) {
    Warn("skip " + name + ": not a file or directory");
    return false;
  }
  if (directory) found->attribute |= kAttrDirectory;
  if (name[0] == '.' && !IsDotEntry(name)) found->attribute |= kAttrHidden;
  if (::access(host_path.c_str(), W_OK) != 0) found->attribute |= kAttrReadOnly;
  found->size = directory                           ? 0
                : uint64_t(st.st_size) > UINT32_MAX ? UINT32_MAX
                                                    : uint32_t(st.st_size);
  SetDosTime(st.st_mtime, found);
  return true;
}

}  // namespace

void SplitDosPattern(std::string_view pattern, std::string* directory,
                     std::string* file_pattern) {
  size_t cut = pattern.find_last_of("\\/");
  if (cut != std::string_view::npos) {
    ++cut;
  } else if (pattern.size() >= 2 && pattern[1] == ':') {
    cut = 2;
  } else {
    cut = 0;
  }
  *directory = std::string(pattern.substr(0, cut));
  *file_pattern = std::string(pattern.substr(cut));
}

bool DosWildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return false;
  std::string want = ElevenCharacters(pattern);
  std::string have = ElevenCharacters(name);
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] != '?' && want[i] != have[i]) return false;
  }
  return true;
}

bool IsDosName(std::string_view name) {
  if (IsDotEntry(name)) return true;
  if (name.empty()) return false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::strchr(kRefusedInNames, c) != nullptr) return false;
  }
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return name.size() <= 8;
  if (name.find('.', dot + 1) != std::string_view::npos) return false;
  return dot <= 8 && name.size() - dot - 1 <= 3;
}

std::unique_ptr<DosFind> MakeHostFind() { return std::make_unique<HostFind>(); }

}  // namespace quorvel
