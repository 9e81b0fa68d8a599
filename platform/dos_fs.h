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

#include "platform/file_identity.h"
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
  // The file's permission bits (0666 where the file layer keeps none).
  virtual Status AccessBits(uint32_t* bits);
  // Sets the file's permission bits; nothing where the file layer keeps none.
  virtual Status SetAccessBits(uint32_t bits);
};

enum class OpenMode {
  // An existing file, read and write, or read only when the file is
  // read-only. NotFound when it is missing: nothing is created.
  kByteAccess,
  // An existing file, read only. NotFound when it is missing.
  kRead,
  // Created, or emptied when it exists; read and write.
  kCreate,
  // A work file: created new, read and write. Fails when anything stands
  // under the name, a symbolic link included, so a file is never written
  // through a link someone left in its place.
  kCreateNew,
};

// What stands under a name.
enum class EntryKind {
  kMissing,
  kFile,   // a regular file, or a symbolic link to one
  kOther,  // a directory, FIFO, device, socket, or a link that leads nowhere
};

// What a target of a write is, as checked before the write.
enum class TargetKind {
  kMissing,    // nothing yet: the write makes a new file
  kFile,       // a regular file
  kDirectory,  // a directory
  kOther,      // a device, FIFO, socket or anything else not a regular file
};

// The place a file is to be written, decided once: links followed once, the
// directory that holds the target held open, so that a link or directory
// swapped in later changes neither what was checked nor what is replaced.
struct TargetFacts {
  TargetKind kind = TargetKind::kMissing;
  // The identity of the directory that holds the target (see
  // DosFs::CurrentDirectoryId); empty when that directory does not exist.
  std::string directory_id;
  // The target's own name in that directory, links followed.
  std::string leaf;
  // The host's identity of the target itself when it exists (file_identity.h
  // terms), "" otherwise.
  std::string file_id;
  // A run as root: the name is or passes through a symbolic link that
  // another user owns.
  bool foreign_link = false;
  // What stands under the work file's name (kReplaceWorkName) beside it.
  TargetKind work_kind = TargetKind::kMissing;
};

class WriteTarget {
 public:
  virtual ~WriteTarget() = default;
  virtual const TargetFacts& facts() const = 0;
  // Puts `bytes` in the place of the target in one step, in the directory
  // held open and under the name checked (see DosFs::ReplaceContents): a work
  // file beside it made new, forced to the disk and renamed over it, then the
  // directory forced to the disk. A link left under the name since the check
  // is itself replaced, never followed.
  virtual Status Replace(std::string_view bytes) = 0;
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
  // Says what stands under the name. The default opens it for reading,
  // which serves a file layer that holds regular files only.
  virtual Status Probe(const std::string& name, EntryKind* kind);
  // What stands under the name, to tell two names of one file from two
  // files (file_identity.h). Calls nothing else of the file layer. The
  // default knows no host identity: it gives the name taken apart and put
  // together again in upper case, for file layers whose names are
  // case-blind strings.
  virtual FileIdentity Identify(const std::string& name);
  // NotFound when there is no such file. A symbolic link is deleted, not
  // its target.
  virtual Status Delete(const std::string& name) = 0;
  // Puts `from` in place of `to` in one step; `to` need not exist.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  // Makes renames and new entries in the directory of `name` durable.
  virtual Status SyncDirectoryOf(const std::string& name) = 0;
  // Puts `bytes` in the place of the file `name` in one step, so that a
  // reader sees the old file whole or the new one whole, and a failed write
  // leaves the old one: a work file beside it is written and renamed over
  // it. A name that is a symbolic link has its target replaced. The default
  // rewrites the file in place, for file layers without renames to show.
  virtual Status ReplaceContents(const std::string& name,
                                 std::string_view bytes);
  // The place of a file to be written, decided now and held (WriteTarget).
  // The default serves file layers without host identity: the facts come
  // from Identify and Probe, the directory's identity is the resolved
  // directory part of the name, and Replace calls ReplaceContents.
  virtual Status OpenTarget(const std::string& name,
                            std::unique_ptr<WriteTarget>* target);
  // The identity of the current directory, in the terms of
  // TargetFacts::directory_id: device and file number of the directory on
  // POSIX, its volume serial number and file index on Windows (its final
  // path where the file system has no index); "" for the default.
  virtual std::string CurrentDirectoryId();
  // Whether a run as root would follow a symbolic link that another user
  // owns to reach the name. False for the default and for other users.
  virtual bool ThroughForeignLink(const std::string& name);
  // The work file of ReplaceContents: this short name in the replaced
  // file's directory, so that a legal name of any length still has one.
  static constexpr char kReplaceWorkName[] = "quorvel.rpw";
  // Takes an exclusive advisory lock on the current directory, waiting for
  // another holder to let go.
  virtual Status LockCurrentDirectory(std::unique_ptr<DirectoryLock>* lock) = 0;
  // The same without waiting: Busy while another holds the lock. The
  // default waits, for file layers that no other process shares.
  virtual Status TryLockCurrentDirectory(std::unique_ptr<DirectoryLock>* lock);
};

// The host's file system.
std::unique_ptr<DosFs> MakeHostFs();

}  // namespace quorvel

#endif  // PLATFORM_DOS_FS_H_
