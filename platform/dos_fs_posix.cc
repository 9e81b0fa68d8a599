// The DOS file services on a POSIX host: descriptors owned by small RAII
// types, every call checked, short writes looped and EINTR retried.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/dos_fs.h"
#include "platform/dos_path.h"
#include "platform/write_target.h"

namespace quorvel {
namespace {

// Carries out the file services with POSIX calls on paths that DosNameToHostPath makes from DOS
// names. Open goes through OpenRegular, which admits regular files only, and hands the descriptor
// to a PosixFile that owns it. Whole-file replacement goes through a target from OpenHostTarget,
// and the directory lock is an flock on a descriptor of the current directory. Failures come back
// as a Status worded with the DOS name; ENOENT and ENOTDIR become NotFound, other errors IoError.
// Since later calls may change errno, it is saved before any cleanup.
Status PosixError(const char* what, const std::string& name, int err) {
  // ENODEV is what OpenRegular gives for a FIFO, device or socket.
  std::string reason =
      err == ENODEV ? "not a regular file; left alone" : std::strerror(err);
  std::string message = std::string(what) + " " + name + ": " + reason;
  if (err == ENOENT || err == ENOTDIR) return Status::NotFound(message);
  return Status::IoError(message);
}

// Gives a path that can be opened in each case: a/b gives a, /a gives / and a bare name gives the
// current directory.
std::string DirectoryOf(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

// Owns the descriptor; -1 means closed. Reads and writes carry their own offset, so they neither
// use nor move the file position.
class PosixFile : public File {
 public:
  PosixFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Status Length(int64_t* length) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return PosixError("stat", name_, errno);
    *length = st.st_size;
    return Status::Ok();
  }

  // One pread may return less than asked: with n at 100, a first read of 60 is followed by one for
  // 40 at offset + 60. On an error *got still counts the bytes read before it.
  Status ReadAt(int64_t offset, char* buf, size_t n, size_t* got) override {
    *got = 0;
    while (*got < n) {
      ssize_t r = ::pread(fd_, buf + *got, n - *got, offset + int64_t(*got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return PosixError("read", name_, errno);
      if (r == 0) break;
      *got += size_t(r);
    }
    return Status::Ok();
  }

  // An error part way leaves the bytes already written in the file; nothing is rolled back.
  Status WriteAt(int64_t offset, std::string_view data) override {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t w = ::pwrite(fd_, data.data() + done, data.size() - done,
                           offset + int64_t(done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return PosixError("write", name_, errno);
      done += size_t(w);
    }
    return Status::Ok();
  }

  Status Sync() override {
    if (::fsync(fd_) != 0) return PosixError("fsync", name_, errno);
    return Status::Ok();
  }

  Status AccessBits(uint32_t* bits) override {
    // st_mode also holds the file type, so a regular file's 0100644 is masked to 0644.
    struct stat st;
    if (::fstat(fd_, &st) != 0) return PosixError("stat", name_, errno);
    *bits = uint32_t(st.st_mode & 0777);
    return Status::Ok();
  }

  // The mask keeps set-user-ID, set-group-ID and sticky bits out: 04755 is set as 0755. Unlike the
  // mode given to open, these bits are not cut by the umask.
  Status SetAccessBits(uint32_t bits) override {
    if (::fchmod(fd_, mode_t(bits & 0777)) != 0)
      return PosixError("chmod", name_, errno);
    return Status::Ok();
  }

  Status Close() override {
    int fd = fd_;
    // Cleared before the close, so that the destructor cannot close the number again after a
    // failure, when it may already belong to another file. A second Close does nothing and returns
    // Ok.
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) return PosixError("close", name_, errno);
    return Status::Ok();
  }

 private:
  int fd_;
  std::string name_;
};

// Owns the locked descriptor; the lock lasts as long as this object.
class PosixDirectoryLock : public DirectoryLock {
 public:
  explicit PosixDirectoryLock(int fd) : fd_(fd) {}
  ~PosixDirectoryLock() override { ::close(fd_); }  // closing releases it

 private:
  int fd_;
};

// Gives the bare result of open, -1 with errno on failure; OpenRegular retries interrupted calls
// and checks the file type.
int OpenFd(const std::string& path, OpenMode mode) {
  switch (mode) {
    case OpenMode::kByteAccess: {
      // Non-blocking, so that a FIFO in a file's place cannot hold the run.
      int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        int saved = errno;
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The first error is the one to report, unless the file has vanished between the two
        // opens: ENOENT stays, so that the caller gets NotFound.
        if (fd < 0 && errno != ENOENT) errno = saved;
      }
      return fd;
    }
    case OpenMode::kRead:
      // Without O_NONBLOCK, opening a FIFO to read would wait for a writer; this way it opens and
      // OpenRegular turns it down.
      return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    case OpenMode::kCreate:
      return ::open(path.c_str(),
                    O_RDWR | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    case OpenMode::kCreateNew:
      // O_EXCL makes the open fail with EEXIST when the name is taken, even by a link that leads
      // nowhere.
      return ::open(path.c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  return -1;
}

// Opens and checks that a regular file was opened; -1 with errno set else.
int OpenRegular(const std::string& path, OpenMode mode) {
  int fd;
  do {
    fd = OpenFd(path, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  // A directory opens for reading without an error, so the type has to be checked. Asking the
  // descriptor, not the path, checks the very file that was opened.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    ::close(fd);
    // Set after the close, which may change errno itself.
    errno = err;
    return -1;
  }
  return fd;
}

EntryKind KindOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return EntryKind::kMissing;
  // lstat sees the link itself, which tells a dangling link from a missing name. When stat
  // succeeds, st describes the link's target, and the test below judges that.
  if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
    return EntryKind::kOther;  // a link that leads nowhere
  return S_ISREG(st.st_mode) ? EntryKind::kFile : EntryKind::kOther;
}

// Forces the renames and new entries of a directory to the disk; 0 or the
// errno. Some file systems cannot sync a directory; that is no failure.
int SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int rc = ::fsync(fd);
  int err = rc == 0 ? 0 : errno;
  ::close(fd);
  // EINVAL and ENOTSUP turn into 0; a real failure such as EIO is passed on.
  return err == EINVAL || err == ENOTSUP ? 0 : err;
}

class HostFs : public DosFs {
 public:
  Status Open(const std::string& name, OpenMode mode,
              std::unique_ptr<File>* file) override {
    PathUse use = PathUseFor(mode);
    int fd = OpenRegular(DosNameToHostPath(name, use), mode);
    if (fd < 0) return PosixError("open", name, errno);
    *file = std::make_unique<PosixFile>(fd, name);
    return Status::Ok();
  }

  Status Probe(const std::string& name, EntryKind* kind) override {
    *kind = KindOf(DosNameToHostPath(name, PathUse::kExisting));
    return Status::Ok();
  }

  // Through the target, so that the write lands where it was found.
  Status ReplaceContents(const std::string& name,
                         std::string_view bytes) override {
    // The target lives until the end of this statement, so whatever it holds is let go once
    // Replace has returned.
    return OpenHostTarget(name)->Replace(bytes);
  }

  Status OpenTarget(const std::string& name,
                    std::unique_ptr<WriteTarget>* target) override {
    *target = OpenHostTarget(name);
    return Status::Ok();
  }

  std::string CurrentDirectoryId() override { return HostCurrentDirectoryId(); }

  bool ThroughForeignLink(const std::string& name) override {
    return HostThroughForeignLink(name);
  }

  FileIdentity Identify(const std::string& name) override {
    return IdentifyHostFile(name);
  }

  Status Delete(const std::string& name) override {
    std::string path = DosNameToHostPath(name, PathUse::kExisting);
    // Looked for first: on a read-only file system unlink says EROFS even
    // for a name that is not there.
    struct stat st;
    // lstat rather than stat, so that a link leading nowhere is still found and can be deleted.
    if (::lstat(path.c_str(), &st) != 0)
      return PosixError("delete", name, errno);
    if (::unlink(path.c_str()) != 0) return PosixError("delete", name, errno);
    return Status::Ok();
  }

  Status Rename(const std::string& from, const std::string& to) override {
    std::string from_path = DosNameToHostPath(from, PathUse::kExisting);
    std::string to_path = DosNameToHostPath(to, PathUse::kCreate);
    // rename replaces an existing target in one step, but fails with EXDEV across file systems;
    // nothing is copied instead.
    if (::rename(from_path.c_str(), to_path.c_str()) != 0)
      return PosixError("rename", from, errno);
    return Status::Ok();
  }

  Status SyncDirectoryOf(const std::string& name) override {
    // Only the directory is opened, so the name itself need not exist, as after a Delete.
    std::string dir = DirectoryOf(DosNameToHostPath(name, PathUse::kCreate));
    int err = SyncDirectory(dir);
    if (err != 0) return PosixError("fsync directory of", name, err);
    return Status::Ok();
  }

  Status LockCurrentDirectory(std::unique_ptr<DirectoryLock>* lock) override {
    return Lock(LOCK_EX, lock);
  }

  Status TryLockCurrentDirectory(
      std::unique_ptr<DirectoryLock>* lock) override {
    return Lock(LOCK_EX | LOCK_NB, lock);
  }

 private:
  // Locks the directory itself, so no lock file is needed. Each call opens its own descriptor, and
  // flock ties the lock to that open, so a second lock within one process conflicts with the first
  // as another run's would.
  static Status Lock(int how, std::unique_ptr<DirectoryLock>* lock) {
    int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return PosixError("open", "the current directory", errno);
    int rc;
    do {
      // A signal can interrupt the wait for another holder; the wait is then taken up again.
      rc = ::flock(fd, how);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      int err = errno;
      ::close(fd);
      // Comes only with LOCK_NB, so only TryLockCurrentDirectory can return Busy.
      if (err == EWOULDBLOCK)
        return Status::Busy("the current directory is locked by another run");
      return PosixError("lock", "the current directory", err);
    }
    *lock = std::make_unique<PosixDirectoryLock>(fd);
    return Status::Ok();
  }
};

}  // namespace

std::unique_ptr<DosFs> MakeHostFs() { return std::make_unique<HostFs>(); }

}  // namespace quorvel
