// DOS name rules and the host-neutral half of a directory search.
#include "platform/dos_find.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/dos_search.h"

namespace quorvel {
namespace {

// Names become space-padded keys of 11 characters that are compared place by place, and a search
// keeps its matches in a sorted list with a position in it. ListingFind::FindFirst clears that
// list, splits the pattern and calls Read, which the host side supplies. Candidates pass through
// Wanted and Add, Finish sorts them, and Next then copies one entry per call into the transfer
// area.
constexpr char kRefusedInNames[] = " \"*+,/:;<=>?[\\]|";

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

// One part of an 11-character name: letters upper-cased, "*" widened to "?"
// up to the end of the part, the rest padded with spaces.
void PutPart(std::string_view part, size_t width, std::string* out) {
  std::string field;
  for (char c : part) {
    // Stopping at the full width cuts long parts and keeps width - field.size() from wrapping
    // below zero.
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
  // Split at its dot, "." would become eleven spaces. Kept whole it matches "*.*" (eleven "?") but
  // not "*.MNU".
  if (IsDotEntry(name))
    return std::string(name) + std::string(11 - name.size(), ' ');
  size_t dot = name.find('.');
  std::string out;
  PutPart(name.substr(0, dot), 8, &out);
  // Without a dot the extension is three spaces, so "*" matches README but not A.B.
  PutPart(dot == std::string_view::npos ? "" : name.substr(dot + 1), 3, &out);
  return out;
}

// A plain wildcard match, case-blind, for names DOS could not hold: it only
// decides whether such a name is worth a warning.
bool GlobMatch(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  // The star either stands for nothing or takes one character and stays in front for the rest.
  if (pattern[0] == '*')
    return GlobMatch(pattern.substr(1), name) ||
           (!name.empty() && GlobMatch(pattern, name.substr(1)));
  // Here "?" needs a character, unlike in DosWildcardMatch, where it also matches padding.
  if (name.empty()) return false;
  if (pattern[0] != '?' && Upper(pattern[0]) != Upper(name[0])) return false;
  return GlobMatch(pattern.substr(1), name.substr(1));
}

void PutWord(uint8_t* at, uint16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

// The name and its zero must fit the 13 bytes from offset 30. Wanted sees to that: IsDosName
// allows at most 8 + 1 + 3 characters.
void Deliver(const FoundEntry& found, uint8_t* area) {
  area[dta::kAttribute] = found.attribute;
  PutWord(area + dta::kTime, found.time);
  PutWord(area + dta::kDate, found.date);
  PutWord(area + dta::kFileSize, uint16_t(found.size));
  PutWord(area + dta::kFileSize + 2, uint16_t(found.size >> 16));
  std::memcpy(area + dta::kName, found.name.c_str(), found.name.size() + 1);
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
    // This also keeps a zero byte from strchr, which would find it as the end of the list.
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::strchr(kRefusedInNames, c) != nullptr) return false;
  }
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return name.size() <= 8;
  if (name.find('.', dot + 1) != std::string_view::npos) return false;
  return dot <= 8 && name.size() - dot - 1 <= 3;
}

void SetDosTime(const CivilTime& local, FoundEntry* found) {
  if (local.year < 1980) {
    found->date = (1 << 5) | 1;  // 1 January 1980, 00:00
    found->time = 0;
    return;
  }
  // The year has seven bits, so 1980 + 127 is the last; 29 stands for second 58.
  if (local.year > 2107) {
    found->date = uint16_t((127 << 9) | (12 << 5) | 31);
    found->time = uint16_t((23 << 11) | (59 << 5) | 29);
    return;
  }
  // 7 August 1996 gives 16, 8 and 7, packed as 2107h.
  found->date =
      uint16_t(((local.year - 1980) << 9) | (local.month << 5) | local.day);
  found->time =
      uint16_t((local.hour << 11) | (local.minute << 5) | (local.second / 2));
}

// Warnings stay, so they add up over several searches until TakeWarnings.
void DosSearch::Clear() {
  found_.clear();
  next_ = 0;
}

bool DosSearch::Wanted(const HostEntry& entry,
                       const std::string& file_pattern) {
  if (!entry.dos_name || !IsDosName(entry.name)) {
    if (GlobMatch(file_pattern, entry.name))
      Warn("skip " + entry.name + ": not a DOS 8.3 name");
    return false;
  }
  return DosWildcardMatch(file_pattern, entry.name);
}

void DosSearch::Add(const FoundEntry& found, uint16_t attributes) {
  // Directories, hidden and system entries come only when asked for.
  uint16_t withheld =
      found.attribute & (kAttrDirectory | kAttrHidden | kAttrSystem);
  // Each withheld bit must be asked for: a hidden directory needs both 02h and 10h.
  if ((withheld & attributes) != withheld) return;
  found_.push_back(found);
}

bool DosSearch::Finish() {
  std::sort(
      found_.begin(), found_.end(),
      [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  return !found_.empty();
}

bool DosSearch::Next(uint8_t* transfer_area) {
  if (next_ >= found_.size()) return false;
  Deliver(found_[next_++], transfer_area);
  return true;
}

std::vector<std::string> DosSearch::TakeWarnings() {
  std::vector<std::string> taken;
  taken.swap(warnings_);
  return taken;
}

bool ListingFind::FindFirst(const std::string& pattern, uint16_t attributes,
                            uint8_t* transfer_area) {
  // Cleared before Read, so a failed search leaves no entries of an earlier one.
  search_.Clear();
  std::string directory, file_pattern;
  SplitDosPattern(pattern, &directory, &file_pattern);
  if (!Read(directory, file_pattern, attributes)) return false;
  return FindNext(transfer_area);
}

}  // namespace quorvel
