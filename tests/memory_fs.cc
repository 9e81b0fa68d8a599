// The in-memory DOS file system of the fuzz targets and the scan tests.
#include "tests/memory_fs.h"

#include <algorithm>
#include <cstring>

namespace quorvel::testing {
namespace {

// Models a DOS disk as a map from upper-cased names to shared byte strings, plus a set of
// directories. Names pass through Key before any lookup, and an opened file shares its string with
// the map entry, so writes show in Get at once. Replacing or deleting an entry lets go of the
// map's share only. MemoryFind lists matches once in FindFirst and then hands them out one by one.
std::string Key(const std::string& name) {
  std::string key = name;
  // Only ASCII letters are folded; other bytes and the separators stay as given.
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return key;
}

// The directory part of a name: up to its last "\", "/" or drive ":".
std::string DirectoryOf(const std::string& key) {
  size_t end = key.find_last_of("\\/:");
  // The separator stays on: "C:\BBS\A.LOG" gives "C:\BBS\", and a bare "A.LOG" gives "".
  return end == std::string::npos ? "" : key.substr(0, end + 1);
}

class MemoryFile : public File {
 public:
  explicit MemoryFile(std::shared_ptr<std::string> bytes)
      : bytes_(std::move(bytes)) {}
  Status Length(int64_t* length) override {
    *length = int64_t(bytes_->size());
    return Status::Ok();
  }
  Status ReadAt(int64_t offset, char* buf, size_t n, size_t* got) override {
    *got = 0;
    // Checked before the cast, which would turn a negative offset into a huge one.
    if (offset < 0) return Status::IoError("read before the start of a file");
    if (size_t(offset) < bytes_->size()) *got = bytes_->copy(buf, n, offset);
    return Status::Ok();
  }
  Status WriteAt(int64_t offset, std::string_view data) override {
    if (offset < 0) return Status::IoError("write before the start of a file");
    size_t end = size_t(offset) + data.size();
    // Writing 2 bytes at offset 5 of a 3-byte file makes it 7 long, with zeros at 3 and 4.
    if (bytes_->size() < end) bytes_->resize(end);
    bytes_->replace(size_t(offset), data.size(), data);
    return Status::Ok();
  }
  Status Sync() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }

 private:
  std::shared_ptr<std::string> bytes_;
};

}  // namespace

// The empty name is the directory of bare file names; without it none of them could be opened.
MemoryFs::MemoryFs() { directories_.insert(""); }

void MemoryFs::AddDirectory(const std::string& directory) {
  // Must end in its separator, as DirectoryOf gives it, or no file name will match it. Parent
  // directories are not made or asked for.
  directories_.insert(Key(directory));
}

void MemoryFs::Put(const std::string& name, std::string bytes) {
  // A new string rather than an assignment into the old one, so files already open keep their
  // former bytes. The directory is not checked here, but Open does check it.
  files_[Key(name)] = std::make_shared<std::string>(std::move(bytes));
}

std::optional<std::string> MemoryFs::Get(const std::string& name) const {
  auto it = files_.find(Key(name));
  if (it == files_.end()) return std::nullopt;
  return *it->second;
}

bool MemoryFs::Exists(const std::string& name) const {
  return files_.count(Key(name)) > 0;
}

std::vector<std::string> MemoryFs::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files_) names.push_back(name);
  return names;
}

bool MemoryFs::DirectoryExists(const std::string& key) const {
  return directories_.count(DirectoryOf(key)) > 0;
}

Status MemoryFs::Open(const std::string& name, OpenMode mode,
                      std::unique_ptr<File>* file) {
  std::string key = Key(name);
  if (key.empty() || !DirectoryExists(key))
    return Status::NotFound(name + ": no such file or directory");
  auto it = files_.find(key);
  if (mode == OpenMode::kRead) {
    if (it == files_.end())
      return Status::NotFound(name + ": no such file or directory");
  } else if (it == files_.end()) {
    // Any mode but kRead makes a missing file, empty.
    it = files_.emplace(key, std::make_shared<std::string>()).first;
  } else if (mode != OpenMode::kByteAccess) {
    it->second = std::make_shared<std::string>();  // created anew
  }
  *file = std::make_unique<MemoryFile>(it->second);
  return Status::Ok();
}

Status MemoryFs::Delete(const std::string& name) {
  if (files_.erase(Key(name)) == 0)
    return Status::NotFound(name + ": no such file or directory");
  return Status::Ok();
}

Status MemoryFs::Rename(const std::string& from, const std::string& to) {
  auto it = files_.find(Key(from));
  if (it == files_.end() || !DirectoryExists(Key(to)))
    return Status::NotFound(from + ": no such file or directory");
  // Takes a share before the erase destroys the entry. Erasing before storing also lets a file be
  // renamed to its own name, or to another case of it, without being lost.
  std::shared_ptr<std::string> bytes = it->second;
  files_.erase(it);
  files_[Key(to)] = std::move(bytes);
  return Status::Ok();
}

Status MemoryFs::SyncDirectoryOf(const std::string&) { return Status::Ok(); }

// Succeeds at each call and keeps no record, so one lock does not hold back another.
Status MemoryFs::LockCurrentDirectory(std::unique_ptr<DirectoryLock>* lock) {
  *lock = std::make_unique<DirectoryLock>();
  return Status::Ok();
}

// Takes its list of names and sizes now; files added, deleted or resized later do not change what
// FindNext gives. The attributes are ignored.
bool MemoryFind::FindFirst(const std::string& pattern, uint16_t,
                           uint8_t* transfer_area) {
  std::string directory, file_pattern;
  SplitDosPattern(Key(pattern), &directory, &file_pattern);
  // One finder can serve several searches, each starting afresh.
  found_.clear();
  sizes_.clear();
  next_ = 0;
  for (const std::string& key : fs_->Names()) {
    // Whole directory parts are compared, so files in subdirectories do not match.
    if (DirectoryOf(key) != directory) continue;
    std::string name = key.substr(directory.size());
    if (!IsDosName(name) || !DosWildcardMatch(file_pattern, name)) continue;
    found_.push_back(name);
    sizes_.push_back(fs_->Get(key)->size());
  }
  return FindNext(transfer_area);
}

bool MemoryFind::FindNext(uint8_t* transfer_area) {
  // At the end the transfer area is left untouched.
  if (next_ == found_.size()) return false;
  const std::string& name = found_[next_];
  uint32_t size = uint32_t(sizes_[next_]);
  ++next_;
  // The size goes low byte first: 300 is stored as 2C 01 00 00 in hex.
  transfer_area[dta::kAttribute] = kAttrArchive;
  for (int i = 0; i < 4; ++i)
    transfer_area[dta::kFileSize + i] = uint8_t(size >> (8 * i));
  // Clears what a longer earlier name left behind; copying at most kNameSize - 1 bytes keeps a
  // final zero.
  std::memset(transfer_area + dta::kName, 0, dta::kNameSize);
  std::memcpy(transfer_area + dta::kName, name.data(),
              std::min(name.size(), dta::kNameSize - 1));
  return true;
}

}  // namespace quorvel::testing
