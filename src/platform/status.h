#ifndef VARNEL_PLATFORM_STATUS_H_
#define VARNEL_PLATFORM_STATUS_H_

#include <string>
#include <string_view>
#include <utility>

namespace varnel {

// The outcome of a file operation: success, or a message that names the file
// and the system's reason.
class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }

 private:
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}

  bool failed_ = false;
  std::string message_;
};

// "<path>: <reason>", the reason taken from errno's value.
Status ErrnoStatus(std::string_view path, int error_number);

}  // namespace varnel

#endif  // VARNEL_PLATFORM_STATUS_H_
