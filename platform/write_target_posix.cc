// Write targets on a POSIX host. The name is walked one component at a time
// from an open directory (openat and fstatat, never a path looked up twice),
// each symbolic link read and its target walked in its place, so that the
// directory reached is the one held and the last name is the one checked.
// Nothing found later under a name on the way can move the write.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>
#include <string_view>

#include "platform/dos_path.h"
#include "platform/write_target.h"

namespace quorvel {
namespace {

// How many links a walk follows before it calls the name a loop, as the
// kernel does.
constexpr int kMaxLinks = 40;

#ifdef O_PATH
constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int kWalkFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#endif

// A descriptor, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

Status PosixError(const std::string& what, const std::string& name, int err) {
  std::string message = what + " " + name + ": " + std::strerror(err);
  if (err == ENOENT || err == ENOTDIR) return Status::NotFound(message);
  return Status::IoError(message);
}

std::string IdOf(const struct stat& st) {
  return std::to_string(uint64_t(st.st_dev)) + ":" +
         std::to_string(uint64_t(st.st_ino));
}

TargetKind KindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return TargetKind::kFile;
  if (S_ISDIR(st.st_mode)) return TargetKind::kDirectory;
  return TargetKind::kOther;
}

// What stands under `leaf` in the directory, links not followed.
TargetKind KindAt(int dir, const char* leaf, struct stat* st) {
  if (::fstatat(dir, leaf, st, AT_SYMLINK_NOFOLLOW) != 0)
    return TargetKind::kMissing;
  return KindOf(*st);
}

void PushParts(std::string_view path, std::deque<std::string>* parts) {
  std::deque<std::string> front;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) front.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  parts->insert(parts->begin(), front.begin(), front.end());
}

// The end of a walk: the directory that holds the target and the target's
// name in it ("" when the name ends at a directory itself, as "." does).
struct Walked {
  Fd dir;
  std::string leaf;
  bool foreign_link = false;
  int error = 0;  // errno of the step that failed, 0 when the walk ended
};

// Reads the link `part` of `dir` into the parts still to walk.
int FollowLink(int dir, const std::string& part, std::deque<std::string>* rest,
               Fd* from) {
  std::string target(4096, '\0');
  ssize_t n = ::readlinkat(dir, part.c_str(), target.data(), target.size());
  if (n < 0) return errno;
  if (size_t(n) >= target.size()) return ENAMETOOLONG;
  target.resize(size_t(n));
  if (!target.empty() && target[0] == '/') {
    *from = Fd(::open("/", kWalkFlags));
    if (!from->ok()) return errno;
  }
  PushParts(target, rest);
  return 0;
}

Walked Walk(const std::string& path) {
  Walked walk;
  walk.dir =
      Fd(::open(!path.empty() && path[0] == '/' ? "/" : ".", kWalkFlags));
  if (!walk.dir.ok()) {
    walk.error = errno;
    return walk;
  }
  std::deque<std::string> rest;
  PushParts(path, &rest);
  bool as_root = ::geteuid() == 0;
  int links = 0;
  while (!rest.empty()) {
    std::string part = std::move(rest.front());
    rest.pop_front();
    walk.leaf.clear();
    if (part == ".") continue;
    struct stat st;
    bool present = part != ".." && ::fstatat(walk.dir.get(), part.c_str(), &st,
                                             AT_SYMLINK_NOFOLLOW) == 0;
    if (present && S_ISLNK(st.st_mode)) {
      if (as_root && st.st_uid != 0) walk.foreign_link = true;
      if (++links > kMaxLinks) {
        walk.error = ELOOP;
        return walk;
      }
      walk.error = FollowLink(walk.dir.get(), part, &rest, &walk.dir);
      if (walk.error != 0) return walk;
      continue;
    }
    if (rest.empty() && part != "..") {
      walk.leaf = part;  // the target: there or not, it is not walked into
      return walk;
    }
    Fd next(::openat(walk.dir.get(), part.c_str(), kWalkFlags));
    if (!next.ok()) {
      walk.error = errno;
      return walk;
    }
    walk.dir = std::move(next);
  }
  return walk;
}

// Writes all of bytes to fd from offset 0, forced to the disk; 0 or errno.
int WriteAllAndSync(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    done += size_t(w);
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

class PosixTarget : public WriteTarget {
 public:
  PosixTarget(std::string name, Fd dir, TargetFacts facts, int error)
      : name_(std::move(name)),
        dir_(std::move(dir)),
        facts_(std::move(facts)),
        error_(error) {}

  const TargetFacts& facts() const override { return facts_; }

  Status Replace(std::string_view bytes) override {
    if (error_ != 0) return PosixError("create", name_, error_);
    if (facts_.leaf.empty()) return PosixError("create", name_, EISDIR);
    const char* leaf = facts_.leaf.c_str();
    struct stat old;
    TargetKind kind = KindAt(dir_.get(), leaf, &old);
    if (kind == TargetKind::kDirectory)
      return PosixError("create", name_, EISDIR);
    if (kind == TargetKind::kOther && !S_ISLNK(old.st_mode))
      return Status::IoError("create " + name_ +
                             ": not a regular file; left alone");
    int dir = dir_.get();
    // A leftover of a stopped run, if any; a directory there is told.
    if (::unlinkat(dir, DosFs::kReplaceWorkName, 0) != 0 && errno != ENOENT) {
      if (errno == EISDIR || errno == EPERM)
        return Status::IoError(std::string("create ") +
                               DosFs::kReplaceWorkName + " beside " + name_ +
                               ": it is a directory; remove it");
      return PosixError("create", name_, errno);
    }
    Fd work(::openat(dir, DosFs::kReplaceWorkName,
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!work.ok()) return PosixError("create", name_, errno);
    if (kind == TargetKind::kFile) ::fchmod(work.get(), old.st_mode & 07777);
    int err = WriteAllAndSync(work.get(), bytes);
    if (::close(work.release()) != 0 && err == 0) err = errno;
    if (err == 0 && ::renameat(dir, DosFs::kReplaceWorkName, dir, leaf) != 0)
      err = errno;
    if (err != 0) {
      ::unlinkat(dir, DosFs::kReplaceWorkName, 0);
      return PosixError("write", name_, err);
    }
    // The new file is in place; the rename itself must last too.
    err = SyncDirectory();
    if (err != 0) return PosixError("fsync directory of", name_, err);
    return Status::Ok();
  }

 private:
  // Some file systems cannot sync a directory; that is no failure.
  int SyncDirectory() {
    Fd readable(::openat(dir_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable.ok()) return errno;
    if (::fsync(readable.get()) == 0) return 0;
    return errno == EINVAL || errno == ENOTSUP ? 0 : errno;
  }

  std::string name_;
  Fd dir_;
  TargetFacts facts_;
  int error_;
};

}  // namespace

std::unique_ptr<WriteTarget> OpenHostTarget(const std::string& dos_name) {
  Walked walk = Walk(DosNameToHostPath(dos_name, PathUse::kCreate));
  TargetFacts facts;
  facts.foreign_link = walk.foreign_link;
  facts.leaf = walk.leaf;
  if (walk.error == 0) {
    struct stat st;
    if (::fstat(walk.dir.get(), &st) == 0) facts.directory_id = IdOf(st);
    if (walk.leaf.empty()) {
      facts.kind = TargetKind::kDirectory;
      facts.file_id = facts.directory_id;
    } else {
      facts.kind = KindAt(walk.dir.get(), walk.leaf.c_str(), &st);
      if (facts.kind != TargetKind::kMissing) facts.file_id = IdOf(st);
    }
    facts.work_kind = KindAt(walk.dir.get(), DosFs::kReplaceWorkName, &st);
  }
  return std::make_unique<PosixTarget>(dos_name, std::move(walk.dir),
                                       std::move(facts), walk.error);
}

std::string HostCurrentDirectoryId() {
  struct stat st;
  return ::stat(".", &st) == 0 ? IdOf(st) : "";
}

bool HostThroughForeignLink(const std::string& dos_name) {
  if (::geteuid() != 0) return false;
  return Walk(DosNameToHostPath(dos_name, PathUse::kExisting)).foreign_link;
}

}  // namespace quorvel
