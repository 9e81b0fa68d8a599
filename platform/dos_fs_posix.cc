// The DOS file services on a POSIX host: descriptors owned by small RAII
// types, every call checked, short writes looped and EINTR retried.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos_fs.h"
#include "platform/dos_path.h"

namespace quorvel {
namespace {

Status PosixError(const char* what, const std::string& name, int err) {
  std::string message =
      std::string(what) + " " + name + ": " + std::strerror(err);
  if (err == ENOENT || err == ENOTDIR) return Status::NotFound(message);
  return Status::IoError(message);
}

std::string DirectoryOf(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host_path.substr(0, slash);
}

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

  Status Close() override {
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && ::close(fd) != 0) return PosixError("close", name_, errno);
    return Status::Ok();
  }

 private:
  int fd_;
  std::string name_;
};

class PosixDirectoryLock : public DirectoryLock {
 public:
  explicit PosixDirectoryLock(int fd) : fd_(fd) {}
  ~PosixDirectoryLock() override { ::close(fd_); }  // closing releases it

 private:
  int fd_;
};

int OpenFd(const std::string& path, OpenMode mode) {
  switch (mode) {
    case OpenMode::kByteAccess: {
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        int saved = errno;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) errno = saved;
      }
      return fd;
    }
    case OpenMode::kRead:
      return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    case OpenMode::kCreate:
      return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    case OpenMode::kCreateNew:
      return ::open(path.c_str(),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  return -1;
}

class HostFs : public DosFs {
 public:
  Status Open(const std::string& name, OpenMode mode,
              std::unique_ptr<File>* file) override {
    PathUse use =
        mode == OpenMode::kRead ? PathUse::kExisting : PathUse::kCreate;
    std::string path = DosNameToHostPath(name, use);
    int fd;
    do {
      fd = OpenFd(path, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return PosixError("open", name, errno);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return PosixError("open", name, EISDIR);
    }
    *file = std::make_unique<PosixFile>(fd, name);
    return Status::Ok();
  }

  Status Delete(const std::string& name) override {
    std::string path = DosNameToHostPath(name, PathUse::kExisting);
    if (::unlink(path.c_str()) != 0) return PosixError("delete", name, errno);
    return Status::Ok();
  }

  Status Rename(const std::string& from, const std::string& to) override {
    std::string from_path = DosNameToHostPath(from, PathUse::kExisting);
    std::string to_path = DosNameToHostPath(to, PathUse::kCreate);
    if (::rename(from_path.c_str(), to_path.c_str()) != 0)
      return PosixError("rename", from, errno);
    return Status::Ok();
  }

  Status SyncDirectoryOf(const std::string& name) override {
    std::string dir = DirectoryOf(DosNameToHostPath(name, PathUse::kCreate));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return PosixError("open directory of", name, errno);
    int rc = ::fsync(fd);
    int err = errno;
    ::close(fd);
    // Some file systems cannot sync a directory; that is no failure of ours.
    if (rc != 0 && err != EINVAL && err != ENOTSUP)
      return PosixError("fsync directory of", name, err);
    return Status::Ok();
  }

  Status LockCurrentDirectory(std::unique_ptr<DirectoryLock>* lock) override {
    int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return PosixError("open", "the current directory", errno);
    int rc;
    do {
      rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      int err = errno;
      ::close(fd);
      return PosixError("lock", "the current directory", err);
    }
    *lock = std::make_unique<PosixDirectoryLock>(fd);
    return Status::Ok();
  }
};

}  // namespace

std::unique_ptr<DosFs> MakeHostFs() { return std::make_unique<HostFs>(); }

}  // namespace quorvel
