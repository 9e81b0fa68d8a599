// The DOS file services the programs use, standing on the host's files.
// Every name passed in is a DOS name as the program holds it; the host path
// comes from DosNameToHostPath and never reaches a message.
#ifndef PLATFORM_DOS_FS_H_
#define PLATFORM_DOS_FS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace quorvel {

class File {
 public:
  virtual ~File() = default;
  virtual Status Length(int64_t* length) = 0;
  // Reads up to n bytes at offset; *got is below n only at the end of file.
  virtual Status ReadAt(int64_t offset, char* buf, size_t n, size_t* got) = 0;
  // Writes all of data at offset; the file grows as needed.
  virtual Status WriteAt(int64_t offset, std::string_view data) = 0;
  // Forces the file's data to the disk.
  virtual Status Sync() = 0;
  // Closes the file; a failed close is reported (it can lose written data).
  virtual Status Close() = 0;
};

enum class OpenMode {
  // Read and write, or read only when the file is read-only; a missing file
  // is created empty. NotFound when the file's directory does not exist.
  kByteAccess,
  // An existing file, read only. NotFound when it is missing.
  kRead,
  // Created, or emptied when it exists; read and write.
  kCreate,
  // Created new; fails when the name exists, also as a symbolic link.
  kCreateNew,
};

// Held while alive; released when destroyed.
class DirectoryLock {
 public:
  virtual ~DirectoryLock() = default;
};

class DosFs {
 public:
  virtual ~DosFs() = default;
  virtual Status Open(const std::string& name, OpenMode mode,
                      std::unique_ptr<File>* file) = 0;
  // NotFound when there is no such file.
  virtual Status Delete(const std::string& name) = 0;
  // Puts `from` in place of `to` in one step; `to` need not exist.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  // Makes renames and new entries in the directory of `name` durable.
  virtual Status SyncDirectoryOf(const std::string& name) = 0;
  // Takes an exclusive advisory lock on the current directory, waiting for
  // another holder to let go.
  virtual Status LockCurrentDirectory(std::unique_ptr<DirectoryLock>* lock) = 0;
};

// The host's file system.
std::unique_ptr<DosFs> MakeHostFs();

}  // namespace quorvel

#endif  // PLATFORM_DOS_FS_H_
