// The directory listing routine: fills a table of listing entries (name,
// size, date and time, laid out like a line of a directory listing) with the
// entries that match a DOS path with wildcards.
#ifndef SETUP_DIR_LISTING_H_
#define SETUP_DIR_LISTING_H_

#include <array>
#include <cstdint>
#include <string>

#include "platform/dos_find.h"

namespace quorvel {

inline constexpr int kListingSlots = 100;
// The attributes searched: hidden, system, volume label, directory, archive.
inline constexpr uint16_t kListingAttributes = 0x3E;

// Slots 1 to 100; slot 0 is never used.
using ListingTable = std::array<std::string, kListingSlots + 1>;

// The listing entry of the entry in a transfer area: name field (12),
// size field (8), two spaces, MM-DD-YY, two spaces, HH:MM.
std::string FormatListingEntry(const uint8_t* transfer_area);

// Lists the entries matching pattern into slots 1 to *entry_count, in the
// order found; names beginning with "." are passed over. Entries past slot
// 100 are not stored; gives how many there were. Other slots stay as they
// are.
int ListDirectory(DosFind& find, ListingTable* table, int16_t* entry_count,
                  const std::string& pattern);

}  // namespace quorvel

#endif  // SETUP_DIR_LISTING_H_
