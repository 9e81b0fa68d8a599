/*
 * Start posts one job through job_ and asked_, and the worker in Serve posts its outcome through
 * done_, with mutex_ guarding the exchange and changed_ waking either side. The read itself runs
 * with the mutex released. There is room for one job and one outcome, so a Wait must come between
 * two Starts.
 */
#include "stats/read_ahead.h"

#include <system_error>
#include <utility>

namespace quorvel {

ReadAhead::ReadAhead(File* file) : file_(file) {
  try {
    thread_ = std::thread([this] { Serve(); });
  } catch (const std::system_error&) {
    // No thread to be had: the reads are made in Wait.
  }
}

ReadAhead::~ReadAhead() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAhead::Start(int64_t offset, char* buf, size_t n) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = {offset, buf, n};
    asked_ = true;
    done_ = false;
  }
  changed_.notify_all();
}

Status ReadAhead::Wait(size_t* got) {
  if (!thread_.joinable()) {
    asked_ = false;
    return file_->ReadAt(job_.offset, job_.buf, job_.n, got);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return done_; });
  // An outcome is taken once: another Wait with no new Start would block.
  done_ = false;
  *got = got_;
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
  return status_;
}

// A read asked for is made even when told to stop: it may be under way.
void ReadAhead::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return asked_ || stop_; });
    if (!asked_) return;
    Job job = job_;
    asked_ = false;
    lock.unlock();
    size_t got = 0;
    Status status;
    std::exception_ptr thrown;
    // An exception that left the thread's function would end the program, so it is carried to
    // Wait.
    try {
      status = file_->ReadAt(job.offset, job.buf, job.n, &got);
    } catch (...) {
      thrown = std::current_exception();
    }
    lock.lock();
    status_ = std::move(status);
    thrown_ = thrown;
    got_ = got;
    done_ = true;
    changed_.notify_all();
  }
}

}  // namespace quorvel
