// The host-neutral half of a directory search, shared by the host bodies of
// DosFind: the host lists a directory's entries, this part picks the ones a
// DOS search would deliver, sorts them and hands them out one by one.
#ifndef PLATFORM_DOS_SEARCH_H_
#define PLATFORM_DOS_SEARCH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_find.h"

namespace quorvel {

// One directory entry as the host gives it. The name is in code page 437;
// `dos_name` is false when the host name has no such spelling.
struct HostEntry {
  std::string name;
  bool dos_name = true;
};

// The parts of the transfer area that come from the entry itself.
struct FoundEntry {
  std::string name;
  uint8_t attribute = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t size = 0;
};

// The DOS date and time words of a local time, held to the years DOS knows
// (1980 to 2107).
void SetDosTime(const CivilTime& local, FoundEntry* found);

class DosSearch {
 public:
  // Starts afresh: no entries, the cursor at the start.
  void Clear();
  // Whether a host entry is one to look at for `file_pattern`: an 8.3 name
  // that matches. A name DOS could not hold that would otherwise match gets
  // a warning.
  bool Wanted(const HostEntry& entry, const std::string& file_pattern);
  // Adds an entry whose details the host has filled in, unless the
  // attributes asked for leave it out.
  void Add(const FoundEntry& found, uint16_t attributes);
  // Sorts the entries by name (bytes); true when there is any.
  bool Finish();
  // Fills the transfer area with the next entry; false when none is left.
  bool Next(uint8_t* transfer_area);

  void Warn(const std::string& line) { warnings_.push_back(line); }
  std::vector<std::string> TakeWarnings();

 private:
  std::vector<FoundEntry> found_;
  size_t next_ = 0;
  std::vector<std::string> warnings_;
};

// The DosFind of every host: find first lists the pattern's whole directory
// through Read, find next hands out what the search kept.
class ListingFind : public DosFind {
 public:
  bool FindFirst(const std::string& pattern, uint16_t attributes,
                 uint8_t* transfer_area) override;
  bool FindNext(uint8_t* transfer_area) override {
    return search_.Next(transfer_area);
  }
  std::vector<std::string> TakeWarnings() override {
    return search_.TakeWarnings();
  }

 protected:
  // Collects the matches of one directory into search_; false when there
  // are none.
  virtual bool Read(const std::string& directory,
                    const std::string& file_pattern, uint16_t attributes) = 0;

  DosSearch search_;
};

}  // namespace quorvel

#endif  // PLATFORM_DOS_SEARCH_H_
