// The DOS file services on Windows: handles owned by small RAII types, every
// call checked, reads and writes at an offset looped until done.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/dos_fs.h"
#include "platform/dos_path.h"
#include "platform/win32_text.h"

namespace quorvel {
namespace {

Status WindowsError(const char* what, const std::string& name, DWORD err) {
  std::string message = std::string(what) + " " + name + ": " + ErrorText(err);
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return Status::NotFound(message);
    default:
      return Status::IoError(message);
  }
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

class WindowsDirectoryLock : public DirectoryLock {
 public:
  explicit WindowsDirectoryLock(HANDLE token) : token_(token) {}
  ~WindowsDirectoryLock() override {
    ::ReleaseSemaphore(token_, 1, nullptr);
    ::CloseHandle(token_);
  }

 private:
  HANDLE token_;
};

// The name of the lock of a directory: a semaphore of one token (held by a
// run, not by a thread, so a second lock in the same process waits too), in
// the global namespace, so
// that a scheduled task and a console run in another session meet too,
// named by the directory's full path, case folded, hashed to fit.
std::wstring LockName() {
  wchar_t full[MAX_PATH * 4];
  DWORD n = ::GetFullPathNameW(L".", MAX_PATH * 4, full, nullptr);
  std::wstring path(full, n < MAX_PATH * 4 ? n : 0);
  ::CharUpperBuffW(path.data(), DWORD(path.size()));
  uint64_t hash = 14695981039346656037ULL;  // 64-bit FNV-1a
  for (wchar_t c : path) {
    hash ^= uint64_t(c);
    hash *= 1099511628211ULL;
  }
  wchar_t name[64];
  ::wsprintfW(name, L"Global\\quorvel-%08lx%08lx", DWORD(hash >> 32),
              DWORD(hash));
  return name;
}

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

  // The work file beside the file is written, flushed and moved over it.
  Status ReplaceContents(const std::string& name,
                         std::string_view bytes) override {
    std::wstring path = HostPath(name, PathUse::kCreate);
    size_t cut = path.find_last_of(L"\\/:");
    std::wstring work =
        (cut == std::wstring::npos ? L"" : path.substr(0, cut + 1)) +
        Utf8ToWide(kReplaceWorkName);
    ::DeleteFileW(work.c_str());  // a leftover of a stopped run, if any
    HANDLE handle = OpenHandle(work, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE)
      return WindowsError("create", name, ::GetLastError());
    WindowsFile file(handle, true, name);
    Status status = file.WriteAt(0, bytes);
    if (status.ok()) status = file.Sync();
    Status closed = file.Close();
    if (status.ok()) status = closed;
    if (status.ok() &&
        !::MoveFileExW(work.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      status = WindowsError("write", name, ::GetLastError());
    if (!status.ok()) ::DeleteFileW(work.c_str());
    return status;
  }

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
    // The semaphore lives while any run holds or waits for it; the first
    // to come makes it with its one token.
    HANDLE token = ::CreateSemaphoreW(nullptr, 1, 1, LockName().c_str());
    if (token == nullptr)
      return WindowsError("lock", "the current directory", ::GetLastError());
    DWORD got = ::WaitForSingleObject(token, wait ? INFINITE : 0);
    if (got != WAIT_OBJECT_0) {
      DWORD err = ::GetLastError();
      ::CloseHandle(token);
      if (got == WAIT_TIMEOUT) return Busy();
      return WindowsError("lock", "the current directory", err);
    }
    *lock = std::make_unique<WindowsDirectoryLock>(token);
    return Status::Ok();
  }
};

}  // namespace

std::unique_ptr<DosFs> MakeHostFs() { return std::make_unique<HostFs>(); }

}  // namespace quorvel
