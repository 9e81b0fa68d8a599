// The DOS find-first / find-next services: entries of a directory that
// match a DOS path with wildcards, each delivered into a 43-byte transfer
// area laid out as DOS's find result block.
#ifndef PLATFORM_DOS_FIND_H_
#define PLATFORM_DOS_FIND_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Layout of the transfer area; offsets from 0, values little-endian.
namespace dta {
inline constexpr size_t kSize = 43;
inline constexpr size_t kAttribute = 21;
inline constexpr size_t kTime = 22;  // DOS time word
inline constexpr size_t kDate = 24;  // DOS date word
inline constexpr size_t kFileSize = 26;
inline constexpr size_t kName = 30;  // zero-terminated
inline constexpr size_t kNameSize = 13;
}  // namespace dta

// Attribute bits.
inline constexpr uint16_t kAttrReadOnly = 0x01;
inline constexpr uint16_t kAttrHidden = 0x02;
inline constexpr uint16_t kAttrSystem = 0x04;
inline constexpr uint16_t kAttrVolume = 0x08;
inline constexpr uint16_t kAttrDirectory = 0x10;
inline constexpr uint16_t kAttrArchive = 0x20;

class DosFind {
 public:
  virtual ~DosFind() = default;
  // Starts a search and delivers its first entry. False when the directory
  // is missing or nothing matches; the area is then left as it was.
  // Directories and hidden entries are found only when `attributes` asks
  // for them; ordinary and read-only files always.
  virtual bool FindFirst(const std::string& pattern, uint16_t attributes,
                         uint8_t* transfer_area) = 0;
  // Delivers the next entry of the search; false when none is left.
  virtual bool FindNext(uint8_t* transfer_area) = 0;
  // What the searches passed over and why, one line each ("skip NAME:
  // reason"), oldest first; taking them clears the list.
  virtual std::vector<std::string> TakeWarnings() = 0;
};

// Splits a DOS pattern after its last "\" or "/", or after a drive "X:":
// C:\BBS\*.MNU gives C:\BBS\ and *.MNU.
void SplitDosPattern(std::string_view pattern, std::string* directory,
                     std::string* file_pattern);

// True when a name matches a DOS wildcard pattern the way DOS matches 8.3
// names: name and extension are compared apart, "?" takes one character
// or none at the end of its part, "*" takes the rest of its part, letters
// compare case-blind. "*.MNU" matches MAIN.MNU; "*" matches README only.
bool DosWildcardMatch(std::string_view pattern, std::string_view name);

// True when a name is one DOS can hold: at most 8 characters, a dot and at
// most 3 more, none of them a character DOS refuses in names. Either case.
bool IsDosName(std::string_view name);

// The directories of the host, named as DOS names.
std::unique_ptr<DosFind> MakeHostFind();

}  // namespace quorvel

#endif  // PLATFORM_DOS_FIND_H_
