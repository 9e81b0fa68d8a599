// Reading a file a block ahead: while the scan looks through one block, a
// second thread reads the next one into another buffer, so that the
// copying the host does for a read and the scan take place side by side.
#ifndef STATS_READ_AHEAD_H_
#define STATS_READ_AHEAD_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/dos_fs.h"

namespace quorvel {

class ReadAhead {
 public:
  // Where no second thread can be started, each Wait reads itself.
  explicit ReadAhead(File* file);
  // Waits for a read still under way, so its buffer may then go.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts reading up to n bytes at offset into buf (which stays untouched
  // by the caller until Wait); one read at a time.
  void Start(int64_t offset, char* buf, size_t n);
  // The outcome of the read started last: as File::ReadAt gives it, an
  // exception it threw included (thrown here).
  Status Wait(size_t* got);

 private:
  struct Job {
    int64_t offset = 0;
    char* buf = nullptr;
    size_t n = 0;
  };

  void Serve();

  File* file_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Job job_;
  bool asked_ = false;  // job_ is to be read
  bool done_ = false;   // status_ and got_ are its outcome
  bool stop_ = false;
  Status status_;
  std::exception_ptr thrown_;
  size_t got_ = 0;
  std::thread thread_;  // last, so that it starts with the rest ready
};

}  // namespace quorvel

#endif  // STATS_READ_AHEAD_H_
