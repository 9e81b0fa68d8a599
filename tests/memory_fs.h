// An in-memory DOS file system, for the fuzz targets and for tests that read
// many logs: names are case-blind,
// an open file keeps its bytes when its name is deleted or renamed over (as
// on the host), and a name in a directory that was never made is NotFound.
#ifndef TESTS_MEMORY_FS_H_
#define TESTS_MEMORY_FS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_find.h"
#include "platform/dos_fs.h"

namespace quorvel::testing {

class MemoryFs : public DosFs {
 public:
  MemoryFs();

  // Makes a directory ("M\" or "C:\BBS\LOGS\") where files can then lie.
  void AddDirectory(const std::string& directory);
  void Put(const std::string& name, std::string bytes);
  // The bytes of a file, or nothing when there is no such file.
  std::optional<std::string> Get(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // The names of the files, upper-cased, in order.
  std::vector<std::string> Names() const;

  Status Open(const std::string& name, OpenMode mode,
              std::unique_ptr<File>* file) override;
  Status Delete(const std::string& name) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status SyncDirectoryOf(const std::string& name) override;
  Status LockCurrentDirectory(std::unique_ptr<DirectoryLock>* lock) override;

 private:
  bool DirectoryExists(const std::string& key) const;

  std::set<std::string> directories_;
  std::map<std::string, std::shared_ptr<std::string>> files_;
};

// Finds the files of a MemoryFs that match a pattern such as M\*.MNU.
class MemoryFind : public DosFind {
 public:
  explicit MemoryFind(const MemoryFs* fs) : fs_(fs) {}
  bool FindFirst(const std::string& pattern, uint16_t attributes,
                 uint8_t* transfer_area) override;
  bool FindNext(uint8_t* transfer_area) override;
  std::vector<std::string> TakeWarnings() override { return {}; }

 private:
  const MemoryFs* fs_;
  std::vector<std::string> found_;  // names within the directory
  std::vector<size_t> sizes_;
  size_t next_ = 0;
};

}  // namespace quorvel::testing

#endif  // TESTS_MEMORY_FS_H_
