// A small result type for operations that can fail. Low layers return one
// and never print; the program's one fatal-line writer turns it into text.
#ifndef PLATFORM_STATUS_H_
#define PLATFORM_STATUS_H_

#include <string>
#include <utility>

namespace quorvel {

class Status {
 public:
  enum class Code { kOk, kNotFound, kIoError, kCorrupt, kBusy };

  Status() = default;
  static Status Ok() { return Status(); }
  static Status NotFound(std::string message) {
    return Status(Code::kNotFound, std::move(message));
  }
  static Status IoError(std::string message) {
    return Status(Code::kIoError, std::move(message));
  }
  static Status Corrupt(std::string message) {
    return Status(Code::kCorrupt, std::move(message));
  }

  // Held by someone else for now; trying again later may succeed.
  static Status Busy(std::string message) {
    return Status(Code::kBusy, std::move(message));
  }

  bool ok() const { return code_ == Code::kOk; }
  bool IsNotFound() const { return code_ == Code::kNotFound; }
  Code code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  Status(Code code, std::string message)
      : code_(code), message_(std::move(message)) {}

  Code code_ = Code::kOk;
  std::string message_;
};

}  // namespace quorvel

// Returns the status from the enclosing function when it is not ok.
#define QV_RETURN_IF_ERROR(expr)             \
  do {                                       \
    ::quorvel::Status qv_status_ = (expr);   \
    if (!qv_status_.ok()) return qv_status_; \
  } while (0)

#endif  // PLATFORM_STATUS_H_
