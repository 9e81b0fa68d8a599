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

// Kept next to the lock holder's files only while someone holds or waits
// for the lock: the last one to close it deletes it.
constexpr wchar_t kLockFile[] = L"quorvel.lck";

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
  explicit WindowsDirectoryLock(HANDLE handle) : handle_(handle) {}
  // Closing releases the lock, and the last handle deletes the file.
  ~WindowsDirectoryLock() override { ::CloseHandle(handle_); }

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
    PathUse use =
        mode == OpenMode::kRead ? PathUse::kExisting : PathUse::kCreate;
    std::wstring path = HostPath(name, use);
    if (IsDirectory(path))
      return Status::IoError("open " + name + ": Is a directory");
    constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
    bool writable = mode != OpenMode::kRead;
    HANDLE handle = INVALID_HANDLE_VALUE;
    switch (mode) {
      case OpenMode::kByteAccess:
        handle = OpenHandle(path, kReadWrite, OPEN_ALWAYS);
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
    }
    if (handle == INVALID_HANDLE_VALUE)
      return WindowsError("open", name, ::GetLastError());
    *file = std::make_unique<WindowsFile>(handle, writable, name);
    return Status::Ok();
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
    std::wstring dir = cut == std::wstring::npos ? L"." : path.substr(0, cut + 1);
    if (::GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES)
      return WindowsError("open directory of", name, ::GetLastError());
    return Status::Ok();
  }

  Status LockCurrentDirectory(std::unique_ptr<DirectoryLock>* lock) override {
    HANDLE handle = OpenLockFile();
    if (handle == INVALID_HANDLE_VALUE)
      return WindowsError("lock", "the current directory", ::GetLastError());
    OVERLAPPED whole{};
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD,
                      &whole)) {
      DWORD err = ::GetLastError();
      ::CloseHandle(handle);
      return WindowsError("lock", "the current directory", err);
    }
    *lock = std::make_unique<WindowsDirectoryLock>(handle);
    return Status::Ok();
  }

 private:
  // Opens the lock file, creating it when it is missing. While the last
  // holder's handle closes, the file is on its way out and cannot be
  // opened: that is waited out.
  static HANDLE OpenLockFile() {
    for (;;) {
      HANDLE handle = ::CreateFileW(
          kLockFile, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
          OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
          nullptr);
      if (handle != INVALID_HANDLE_VALUE) return handle;
      DWORD err = ::GetLastError();
      if (err != ERROR_ACCESS_DENIED && err != ERROR_DELETE_PENDING)
        return INVALID_HANDLE_VALUE;
      if (err == ERROR_ACCESS_DENIED && !DeletePending()) {
        ::SetLastError(err);
        return INVALID_HANDLE_VALUE;
      }
      ::Sleep(10);
    }
  }

  // Whether the lock file is there, or on its way out (a file being deleted
  // refuses to be looked at too).
  static bool DeletePending() {
    if (::GetFileAttributesW(kLockFile) != INVALID_FILE_ATTRIBUTES) return true;
    DWORD err = ::GetLastError();
    return err == ERROR_ACCESS_DENIED || err == ERROR_DELETE_PENDING;
  }
};

}  // namespace

std::unique_ptr<DosFs> MakeHostFs() { return std::make_unique<HostFs>(); }

}  // namespace quorvel
