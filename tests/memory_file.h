// A file held in memory for tests; it can be told to fail its reads,
// writes or close, and counts its syncs and closes.
#ifndef TESTS_MEMORY_FILE_H_
#define TESTS_MEMORY_FILE_H_

#include <string>
#include <string_view>

#include "platform/dos_fs.h"

namespace quorvel::testing {

// Keeps a file's bytes in one string and lets a test steer it through public switches and
// counters. The switches are looked at on each call, so a test can turn a failure on midway and
// off again. A failed read or write leaves the bytes as they were.
class MemoryFile : public File {
 public:
  explicit MemoryFile(std::string bytes = "") : bytes_(std::move(bytes)) {}

  Status Length(int64_t* length) override {
    *length = int64_t(bytes_.size());
    return Status::Ok();
  }
  Status ReadAt(int64_t offset, char* buf, size_t n, size_t* got) override {
    *got = 0;
    if (fail_reads) return Status::IoError(read_error);
    size_t at = size_t(offset);
    // The copy stops at the end: with 10 bytes, asking for 4 at offset 8 gives 2. At or past the
    // end it is Ok with 0.
    if (at < bytes_.size()) *got = bytes_.copy(buf, n, at);
    return Status::Ok();
  }
  Status WriteAt(int64_t offset, std::string_view data) override {
    if (fail_writes) return Status::IoError("write failed");
    size_t at = size_t(offset);
    // Grows first, since replace throws when it starts past the end; a gap is filled with zero
    // bytes.
    if (bytes_.size() < at + data.size()) bytes_.resize(at + data.size());
    bytes_.replace(at, data.size(), data);
    return Status::Ok();
  }
  Status Sync() override {
    ++syncs;
    return Status::Ok();
  }
  Status Close() override {
    // Counted before the outcome, so a failing close counts too.
    ++closes;
    return fail_close ? Status::IoError("close failed") : Status::Ok();
  }

  const std::string& bytes() const { return bytes_; }

  bool fail_reads = false;
  std::string read_error = "read failed";
  bool fail_writes = false;
  bool fail_close = false;
  int syncs = 0;
  int closes = 0;

 private:
  std::string bytes_;
};

}  // namespace quorvel::testing

#endif  // TESTS_MEMORY_FILE_H_
