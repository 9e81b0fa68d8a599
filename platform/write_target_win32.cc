// Write targets on Windows. A link under the name is followed once, to the
// final path of what it leads to; the directory that holds the target is
// then opened without sharing deletion, so that while the run holds it the
// directory can be neither removed nor renamed, nor a junction put in its
// place. The work file and the rename go to its final path
// (GetFinalPathNameByHandle), and the handle gives its identity. The DOS
// device names are no file.
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/dos_path.h"
#include "platform/win32_text.h"
#include "platform/write_target.h"

namespace quorvel {
namespace {

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What a replaced file passes on to the file that replaces it.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// One call moves at most this much, so sizes fit a DWORD on every build.
constexpr size_t kChunk = size_t(1) << 30;

bool MeansMissing(DWORD err) {
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ||
         err == ERROR_INVALID_NAME || err == ERROR_INVALID_DRIVE ||
         err == ERROR_BAD_NETPATH || err == ERROR_BAD_PATHNAME ||
         err == ERROR_DIRECTORY;
}

Status WindowsError(const char* what, const std::string& name, DWORD err) {
  std::string message = std::string(what) + " " + name + ": " + ErrorText(err);
  return MeansMissing(err) ? Status::NotFound(message)
                           : Status::IoError(message);
}

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(other.handle_) {
    other.handle_ = INVALID_HANDLE_VALUE;
  }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      other.handle_ = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  ~Handle() { Close(); }
  HANDLE get() const { return handle_; }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Close() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle == INVALID_HANDLE_VALUE || ::CloseHandle(handle);
  }

 private:
  HANDLE handle_;
};

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// NUL, CON, PRN, AUX, COM1 to COM9, LPT1 to LPT9, CONIN$ and CONOUT$, with
// any extension: names that stand for a device in every directory.
bool IsDeviceName(std::string_view leaf) {
  std::string base(leaf.substr(0, leaf.find('.')));
  while (!base.empty() && (base.back() == ' ' || base.back() == ':'))
    base.pop_back();
  for (char& c : base) c = UpperAscii(c);
  if (base == "NUL" || base == "CON" || base == "PRN" || base == "AUX" ||
      base == "CONIN$" || base == "CONOUT$")
    return true;
  return base.size() == 4 &&
         (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

std::wstring FullPath(const std::wstring& path) {
  DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return full;
}

// The final path of an open handle, links and substituted drives resolved;
// "" when the system cannot give it.
std::wstring FinalPath(HANDLE handle) {
  DWORD n = ::GetFinalPathNameByHandleW(handle, nullptr, 0, VOLUME_NAME_DOS);
  if (n == 0) return L"";
  std::wstring path(n, L'\0');
  n = ::GetFinalPathNameByHandleW(handle, path.data(), n, VOLUME_NAME_DOS);
  if (n == 0 || n >= path.size()) return L"";
  path.resize(n);
  return path;
}

std::wstring Upper(std::wstring text) {
  if (!text.empty()) ::CharUpperBuffW(text.data(), DWORD(text.size()));
  return text;
}

// The directory held open: it may not be deleted or renamed meanwhile.
Handle OpenDirectory(const std::wstring& dir) {
  return Handle(::CreateFileW(
      dir.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::string IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return std::to_string(info.dwVolumeSerialNumber) + ":" +
         std::to_string(info.nFileIndexHigh) + ":" +
         std::to_string(info.nFileIndexLow);
}

// The identity of an open directory: its volume serial number and file
// index, which a second drive letter, a subst, a junction or (under wine) a
// bind mount all share; its final path upper-cased where the file system
// gives no index.
std::string DirectoryId(HANDLE handle, const std::wstring& final_path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(handle, &info) &&
      (info.nFileIndexHigh != 0 || info.nFileIndexLow != 0))
    return IdOf(info);
  return WideToUtf8(Upper(final_path));
}

// Sets the attributes that SetFileAttributesW takes, of those given.
bool SetAttributes(const std::wstring& path, DWORD attributes) {
  attributes &= FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM |
                FILE_ATTRIBUTE_TEMPORARY;
  return ::SetFileAttributesW(
      path.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);
}

Status WriteAllAndFlush(HANDLE handle, std::string_view bytes,
                        const std::string& name) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD want = DWORD(std::min(bytes.size() - done, kChunk));
    DWORD wrote = 0;
    if (!::WriteFile(handle, bytes.data() + done, want, &wrote, nullptr))
      return WindowsError("write", name, ::GetLastError());
    done += wrote;
  }
  if (!::FlushFileBuffers(handle))
    return WindowsError("flush", name, ::GetLastError());
  return Status::Ok();
}

// Where the name leads: the full path, or the final path of what a link
// under it leads to. What stands there is told in `facts`.
std::wstring Follow(const std::wstring& full, TargetFacts* facts) {
  Handle target(::CreateFileW(full.c_str(), 0, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr));
  if (!target.ok()) {
    // Something that cannot be opened as missing is a link to nothing.
    bool dangling =
        MeansMissing(::GetLastError()) &&
        ::GetFileAttributesW(full.c_str()) != INVALID_FILE_ATTRIBUTES;
    facts->kind = dangling ? TargetKind::kOther : TargetKind::kMissing;
    return full;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(target.get(), &info)) {
    facts->file_id = IdOf(info);
    facts->kind = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY
                      ? TargetKind::kDirectory
                      : TargetKind::kFile;
  }
  if (facts->kind == TargetKind::kFile &&
      ::GetFileType(target.get()) != FILE_TYPE_DISK)
    facts->kind = TargetKind::kOther;
  std::wstring final_path = FinalPath(target.get());
  return final_path.empty() ? full : final_path;
}

class WindowsTarget : public WriteTarget {
 public:
  WindowsTarget(std::string name, Handle dir, std::wstring dir_path,
                TargetFacts facts, DWORD error)
      : name_(std::move(name)),
        dir_(std::move(dir)),
        dir_path_(std::move(dir_path)),
        facts_(std::move(facts)),
        error_(error) {}

  const TargetFacts& facts() const override { return facts_; }

  // The work file beside the target is written, flushed and moved over it.
  // The new file keeps the old one's read-only, hidden and system
  // attributes. Windows refuses to move over a read-only file, so the old
  // file's read-only bit goes just before the move, and comes back on the
  // new file, or on the old one when the move fails.
  Status Replace(std::string_view bytes) override {
    if (error_ != 0) return WindowsError("create", name_, error_);
    if (facts_.kind == TargetKind::kOther)
      return Status::IoError("create " + name_ +
                             ": not a regular file; left alone");
    std::wstring path = dir_path_ + Utf8ToWide(facts_.leaf);
    std::wstring work = dir_path_ + Utf8ToWide(DosFs::kReplaceWorkName);
    DWORD old = ::GetFileAttributesW(path.c_str());
    if (old == INVALID_FILE_ATTRIBUTES) old = 0;  // a new file
    if (old & FILE_ATTRIBUTE_DIRECTORY)
      return Status::IoError("create " + name_ + ": Is a directory");
    DWORD work_attributes = ::GetFileAttributesW(work.c_str());
    if (work_attributes != INVALID_FILE_ATTRIBUTES &&
        (work_attributes & FILE_ATTRIBUTE_DIRECTORY))
      return Status::IoError(std::string("create ") + DosFs::kReplaceWorkName +
                             " beside " + name_ +
                             ": it is a directory; remove it");
    ::DeleteFileW(work.c_str());  // a leftover of a stopped run, if any
    Handle file(::CreateFileW(work.c_str(), GENERIC_READ | GENERIC_WRITE,
                              kShareAll, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) return WindowsError("create", name_, ::GetLastError());
    Status status = WriteAllAndFlush(file.get(), bytes, name_);
    if (!file.Close() && status.ok())
      status = WindowsError("close", name_, ::GetLastError());
    bool cleared = false;
    if (status.ok() && (old & FILE_ATTRIBUTE_READONLY)) {
      cleared = SetAttributes(path, old & ~DWORD(FILE_ATTRIBUTE_READONLY));
      if (!cleared) status = WindowsError("write", name_, ::GetLastError());
    }
    if (status.ok() &&
        !::MoveFileExW(work.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      status = WindowsError("write", name_, ::GetLastError());
    if (!status.ok()) {
      if (cleared) SetAttributes(path, old);
      ::DeleteFileW(work.c_str());
      return status;
    }
    // The contents are in place; an attribute that does not take is no
    // reason to call the write failed.
    DWORD now = ::GetFileAttributesW(path.c_str());
    if ((old & kKeptAttributes) && now != INVALID_FILE_ATTRIBUTES)
      SetAttributes(path, now | (old & kKeptAttributes));
    return Status::Ok();
  }

 private:
  std::string name_;
  Handle dir_;             // held, so that the directory stays where it is
  std::wstring dir_path_;  // its final path, ending in a separator
  TargetFacts facts_;
  DWORD error_;
};

}  // namespace

std::unique_ptr<WriteTarget> OpenHostTarget(const std::string& dos_name) {
  std::wstring full =
      FullPath(Utf8ToWide(DosNameToHostPath(dos_name, PathUse::kCreate)));
  TargetFacts facts;
  std::wstring resolved = Follow(full, &facts);
  size_t cut = resolved.find_last_of(L"\\/");
  std::wstring dir = cut == std::wstring::npos ? L"." : resolved.substr(0, cut);
  if (cut != std::wstring::npos &&
      (cut == 0 || resolved[cut - 1] == L':' || resolved[cut - 1] == L'?'))
    dir = resolved.substr(0, cut + 1);  // a root keeps its separator
  facts.leaf = WideToUtf8(cut == std::wstring::npos ? resolved
                                                    : resolved.substr(cut + 1));
  if (IsDeviceName(facts.leaf) ||
      IsDeviceName(WideToUtf8(full.substr(full.find_last_of(L"\\/") + 1))))
    facts.kind = TargetKind::kOther;
  Handle held = OpenDirectory(dir);
  DWORD error = held.ok() ? 0 : ::GetLastError();
  std::wstring dir_path;
  if (held.ok()) {
    dir_path = FinalPath(held.get());
    if (dir_path.empty()) dir_path = dir;
    facts.directory_id = DirectoryId(held.get(), dir_path);
    if (dir_path.back() != L'\\') dir_path += L'\\';
    DWORD work = ::GetFileAttributesW(
        (dir_path + Utf8ToWide(DosFs::kReplaceWorkName)).c_str());
    if (work != INVALID_FILE_ATTRIBUTES)
      facts.work_kind = work & FILE_ATTRIBUTE_DIRECTORY ? TargetKind::kDirectory
                                                        : TargetKind::kFile;
  }
  if (facts.leaf.empty()) facts.kind = TargetKind::kDirectory;
  return std::make_unique<WindowsTarget>(
      dos_name, std::move(held), std::move(dir_path), std::move(facts), error);
}

std::string HostCurrentDirectoryId() {
  Handle here = OpenDirectory(L".");
  if (!here.ok()) return "";
  std::wstring path = FinalPath(here.get());
  return DirectoryId(here.get(), path.empty() ? L"." : path);
}

// No user is root on Windows.
bool HostThroughForeignLink(const std::string&) { return false; }

}  // namespace quorvel
