// The directory listing routine, over the find-first / find-next services.
// It keeps its own transfer area and clears it after each stored entry.
#include "setup/dir_listing.h"

#include <cstring>

#include "common/numbers.h"
#include "common/text.h"

namespace quorvel {
namespace {

constexpr size_t kStateEnd = 20;  // last byte of DOS's search state
constexpr size_t kSizeWidth = 8;

uint16_t Word(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }

uint32_t DoubleWord(const uint8_t* at) {
  return uint32_t(Word(at)) | (uint32_t(Word(at + 2)) << 16);
}

std::string TwoDigits(int value) {
  return std::string(1, char('0' + value / 10 % 10)) + char('0' + value % 10);
}

// The name up to its terminating zero (or the end of its 13 bytes).
std::string NameOf(const uint8_t* area) {
  const char* name = reinterpret_cast<const char*>(area + dta::kName);
  return std::string(name, strnlen(name, dta::kNameSize));
}

std::string NameField(const std::string& name) {
  size_t dot = name.find('.');
  if (dot == std::string::npos) return PadRight(name.substr(0, 12), 12);
  std::string base = PadRight(name.substr(0, dot), 8).substr(0, 8);
  return base + PadRight(name.substr(dot, 4), 4);
}

// The last 8 digits, right-aligned.
std::string SizeField(uint32_t size) {
  std::string digits = NumberText(size);
  if (digits.size() > kSizeWidth)
    return digits.substr(digits.size() - kSizeWidth);
  return std::string(kSizeWidth - digits.size(), ' ') + digits;
}

// MM-DD-YY, the year counted from 1900: 2001 gives 101.
std::string DateText(uint16_t date) {
  return TwoDigits((date >> 5) & 0x0F) + "-" + TwoDigits(date & 0x1F) + "-" +
         NumberText((date >> 9) + 80);
}

std::string TimeText(uint16_t time) {
  return TwoDigits(time >> 11) + ":" + TwoDigits((time >> 5) & 0x3F);
}

void ClearEntry(uint8_t* area) {
  std::memset(area + kStateEnd, 0, dta::kName - kStateEnd);
  std::memset(area + dta::kName, ' ', dta::kNameSize);
}

}  // namespace

std::string FormatListingEntry(const uint8_t* area) {
  return NameField(NameOf(area)) +
         SizeField(DoubleWord(area + dta::kFileSize)) + "  " +
         DateText(Word(area + dta::kDate)) + "  " +
         TimeText(Word(area + dta::kTime));
}

int ListDirectory(DosFind& find, ListingTable* table, int16_t* entry_count,
                  const std::string& pattern) {
  uint8_t area[dta::kSize] = {};
  int left_out = 0;
  *entry_count = 0;
  bool found = find.FindFirst(pattern, kListingAttributes, area);
  for (; found; found = find.FindNext(area)) {
    if (area[dta::kName] == '.') continue;
    if (*entry_count == kListingSlots) {
      ++left_out;
    } else {
      ++*entry_count;
      (*table)[size_t(*entry_count)] = FormatListingEntry(area);
    }
    ClearEntry(area);
  }
  return left_out;
}

}  // namespace quorvel
