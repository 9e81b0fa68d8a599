// The DOS file services on Windows: handles owned by small RAII types, every
// call checked, reads and writes at an offset looped until done.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/dos_fs.h"
#include "platform/dos_path.h"
#include "platform/win32_text.h"
#include "platform/write_target.h"

namespace quorvel {
namespace {

// Whether a failed call found no file (or no path to it) under the name.
bool MeansMissing(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return true;
    default:
      return false;
  }
}

Status WindowsError(const char* what, const std::string& name, DWORD err) {
  std::string message = std::string(what) + " " + name + ": " + ErrorText(err);
  return MeansMissing(err) ? Status::NotFound(message)
                           : Status::IoError(message);
}

std::wstring HostPath(const std::string& name, PathUse use) {
  return Utf8ToWide(DosNameToHostPath(name, use));
}

OVERLAPPED At(int64_t offset) {
  OVERLAPPED at{};
  at.Offset = DWORD(uint64_t(offset));
  at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
  return at;
}

// One call moves at most this much, so sizes fit a DWORD on every build.
constexpr size_t kChunk = size_t(1) << 30;

class WindowsFile : public File {
 public:
  WindowsFile(HANDLE handle, bool writable, std::string name)
      : handle_(handle), writable_(writable), name_(std::move(name)) {}
  ~WindowsFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }

  Status Length(int64_t* length) override {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_, &size))
      return WindowsError("size of", name_, ::GetLastError());
    *length = size.QuadPart;
    return Status::Ok();
  }

  Status ReadAt(int64_t offset, char* buf, size_t n, size_t* got) override {
    *got = 0;
    while (*got < n) {
      OVERLAPPED at = At(offset + int64_t(*got));
      DWORD want = DWORD(std::min(n - *got, kChunk));
      DWORD r = 0;
      if (!::ReadFile(handle_, buf + *got, want, &r, &at)) {
        DWORD err = ::GetLastError();
        if (err == ERROR_HANDLE_EOF) break;
        return WindowsError("read", name_, err);
      }
      if (r == 0) break;
      *got += r;
    }
    return Status::Ok();
  }

  Status WriteAt(int64_t offset, std::string_view data) override {
    size_t done = 0;
    while (done < data.size()) {
      OVERLAPPED at = At(offset + int64_t(done));
      DWORD want = DWORD(std::min(data.size() - done, kChunk));
      DWORD w = 0;
      if (!::WriteFile(handle_, data.data() + done, want, &w, &at))
        return WindowsError("write", name_, ::GetLastError());
      done += w;
    }
    return Status::Ok();
  }

  Status Sync() override {
    // A file open for reading only has nothing to flush (and Windows
    // refuses to flush it).
    if (writable_ && !::FlushFileBuffers(handle_))
      return WindowsError("flush", name_, ::GetLastError());
    return Status::Ok();
  }

  Status Close() override {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (handle != INVALID_HANDLE_VALUE && !::CloseHandle(handle))
      return WindowsError("close", name_, ::GetLastError());
    return Status::Ok();
  }

 private:
  HANDLE handle_;
  bool writable_;
  std::string name_;
};

// The lock of a BBS directory is a byte-range lock on its config.tg, far
// past the file's end (the way SQLite locks a range past 1 GiB): it blocks
// no reader of the file's bytes, and the file system, not a name, says what
// it covers. So it holds for every spelling of the folder (a second drive
// letter, a subst, a mapped share, a junction or a link), and a share's
// server holds it against runs on other machines too. A lock keyed on the
// folder's path would miss all of those; a semaphore keyed on the folder's
// identity would still miss the other machines.
//
// config.tg is the file: both programs take the lock and then read it, and
// nothing else they open is sure to be there. It is opened for reading
// only, sharing everything, so the BBS may still read, write, rename or
// delete it during a run (before Windows 10 a deleted file keeps its name
// until its last handle closes, so a new config.tg waits for the run's
// end). A run that finds no config.tg (or something other
// than a file under its name) holds nothing: it stops at its check of
// config.tg having done nothing, and config.tg is never created for a lock.
// The lock is per handle, so a second lock in the same process waits too.
constexpr char kLockedFile[] = "config.tg";
constexpr int64_t kLockOffset = int64_t(1) << 30;

class WindowsDirectoryLock : public DirectoryLock {
 public:
  // INVALID_HANDLE_VALUE: a lock of a directory without config.tg.
  explicit WindowsDirectoryLock(HANDLE handle) : handle_(handle) {}
  ~WindowsDirectoryLock() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    // Unlocked before the close: a close alone lets go only when the
    // system gets round to it.
    OVERLAPPED at = At(kLockOffset);
    ::UnlockFileEx(handle_, 0, 1, 0, &at);
    ::CloseHandle(handle_);
  }

 private:
  HANDLE handle_;
};

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE OpenHandle(const std::wstring& path, DWORD access, DWORD disposition) {
  return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool IsDirectory(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

class HostFs : public DosFs {
 public:
  Status Open(const std::string& name, OpenMode mode,
              std::unique_ptr<File>* file) override {
    PathUse use = PathUseFor(mode);
    std::wstring path = HostPath(name, use);
    if (IsDirectory(path))
      return Status::IoError("open " + name + ": Is a directory");
    constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
    bool writable = mode != OpenMode::kRead;
    HANDLE handle = INVALID_HANDLE_VALUE;
    switch (mode) {
      case OpenMode::kByteAccess:
        handle = OpenHandle(path, kReadWrite, OPEN_EXISTING);
        if (handle == INVALID_HANDLE_VALUE &&
            ::GetLastError() == ERROR_ACCESS_DENIED) {
          // A read-only file still opens, for reading.
          handle = OpenHandle(path, GENERIC_READ, OPEN_EXISTING);
          writable = false;
          if (handle == INVALID_HANDLE_VALUE)
            ::SetLastError(ERROR_ACCESS_DENIED);
        }
        break;
      case OpenMode::kRead:
        handle = OpenHandle(path, GENERIC_READ, OPEN_EXISTING);
        break;
      case OpenMode::kCreate:
        handle = OpenHandle(path, kReadWrite, CREATE_ALWAYS);
        break;
      case OpenMode::kCreateNew:
        handle = OpenHandle(path, kReadWrite, CREATE_NEW);
        break;
    }
    if (handle == INVALID_HANDLE_VALUE)
      return WindowsError("open", name, ::GetLastError());
    *file = std::make_unique<WindowsFile>(handle, writable, name);
    return Status::Ok();
  }

  FileIdentity Identify(const std::string& name) override {
    return IdentifyHostFile(name);
  }

  Status Probe(const std::string& name, EntryKind* kind) override {
    std::wstring path = HostPath(name, PathUse::kExisting);
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    *kind = attributes == INVALID_FILE_ATTRIBUTES   ? EntryKind::kMissing
            : attributes & FILE_ATTRIBUTE_DIRECTORY ? EntryKind::kOther
                                                    : EntryKind::kFile;
    return Status::Ok();
  }

  // Through the target, so that the write lands where it was found.
  Status ReplaceContents(const std::string& name,
                         std::string_view bytes) override {
    return OpenHostTarget(name)->Replace(bytes);
  }

  Status OpenTarget(const std::string& name,
                    std::unique_ptr<WriteTarget>* target) override {
    *target = OpenHostTarget(name);
    return Status::Ok();
  }

  std::string CurrentDirectoryId() override { return HostCurrentDirectoryId(); }

  Status Delete(const std::string& name) override {
    std::wstring path = HostPath(name, PathUse::kExisting);
    if (!::DeleteFileW(path.c_str()))
      return WindowsError("delete", name, ::GetLastError());
    return Status::Ok();
  }

  Status Rename(const std::string& from, const std::string& to) override {
    std::wstring from_path = HostPath(from, PathUse::kExisting);
    std::wstring to_path = HostPath(to, PathUse::kCreate);
    if (!::MoveFileExW(from_path.c_str(), to_path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return WindowsError("rename", from, ::GetLastError());
    return Status::Ok();
  }

  Status SyncDirectoryOf(const std::string& name) override {
    // Renames are written through (MOVEFILE_WRITE_THROUGH) and Windows has
    // no flush for a directory; only its presence is checked.
    std::wstring path = HostPath(name, PathUse::kCreate);
    size_t cut = path.find_last_of(L"\\/:");
    std::wstring dir =
        cut == std::wstring::npos ? L"." : path.substr(0, cut + 1);
    if (::GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES)
      return WindowsError("open directory of", name, ::GetLastError());
    return Status::Ok();
  }

  Status LockCurrentDirectory(std::unique_ptr<DirectoryLock>* lock) override {
    return Lock(true, lock);
  }

  Status TryLockCurrentDirectory(
      std::unique_ptr<DirectoryLock>* lock) override {
    return Lock(false, lock);
  }

 private:
  static Status Busy() {
    return Status::Busy("the current directory is locked by another run");
  }

  static Status Lock(bool wait, std::unique_ptr<DirectoryLock>* lock) {
    std::wstring path = HostPath(kLockedFile, PathUse::kExisting);
    HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      DWORD err = ::GetLastError();
      if (MeansMissing(err) || IsDirectory(path)) {
        *lock = std::make_unique<WindowsDirectoryLock>(INVALID_HANDLE_VALUE);
        return Status::Ok();
      }
      return WindowsError("lock", "the current directory", err);
    }
    OVERLAPPED at = At(kLockOffset);
    DWORD how =
        LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (!::LockFileEx(handle, how, 0, 1, 0, &at)) {
      DWORD err = ::GetLastError();
      ::CloseHandle(handle);
      if (err == ERROR_LOCK_VIOLATION) return Busy();
      return WindowsError("lock", "the current directory", err);
    }
    *lock = std::make_unique<WindowsDirectoryLock>(handle);
    return Status::Ok();
  }
};

}  // namespace

std::unique_ptr<DosFs> MakeHostFs() { return std::make_unique<HostFs>(); }

}  // namespace quorvel
