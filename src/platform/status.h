// Status is the outcome of an operation that can fail: success, or what kind
// of failure it was, a message that names what failed and why, and the
// system's error number when the system gave one.
#ifndef VARNEL_PLATFORM_STATUS_H_
#define VARNEL_PLATFORM_STATUS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace varnel {

class [[nodiscard]] Status {
 public:
  enum class Code : std::uint8_t {
    kOk,
    kNotFound,          // no such file, directory, table or row
    kAlreadyExists,     // a file that was to be new is there
    kPermissionDenied,  // the system or the server does not allow it
    kNoSpace,           // the disk or the quota is full, or the file too large
    kIOError,           // the system failed to read or write
    kBadInput,          // what was given or read cannot be used as it is
    kRefused,           // the operation would damage something, and was not done
    kUnavailable,       // a server cannot be reached now; later it may be
    kTimedOut,          // a wait reached its limit
    kStopped,           // a stop was asked for
    kNotSupported,      // the system or the file cannot do this at all
  };

  Status() = default;
  static Status Ok() { return Status(); }
  static Status NotFound(std::string message) { return {Code::kNotFound, std::move(message)}; }
  static Status AlreadyExists(std::string message) {
    return {Code::kAlreadyExists, std::move(message)};
  }
  static Status PermissionDenied(std::string message) {
    return {Code::kPermissionDenied, std::move(message)};
  }
  static Status NoSpace(std::string message) { return {Code::kNoSpace, std::move(message)}; }
  static Status IOError(std::string message) { return {Code::kIOError, std::move(message)}; }
  static Status BadInput(std::string message) { return {Code::kBadInput, std::move(message)}; }
  static Status Refused(std::string message) { return {Code::kRefused, std::move(message)}; }
  static Status Unavailable(std::string message) {
    return {Code::kUnavailable, std::move(message)};
  }
  static Status TimedOut(std::string message) { return {Code::kTimedOut, std::move(message)}; }
  static Status Stopped(std::string message) { return {Code::kStopped, std::move(message)}; }
  static Status NotSupported(std::string message) {
    return {Code::kNotSupported, std::move(message)};
  }
  // "<context>: <the system's reason>", of the kind the error number tells;
  // the number is kept.
  static Status FromErrno(std::string_view context, int error_number);

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  bool IsNotFound() const { return code_ == Code::kNotFound; }
  bool IsAlreadyExists() const { return code_ == Code::kAlreadyExists; }
  bool IsPermissionDenied() const { return code_ == Code::kPermissionDenied; }
  bool IsNoSpace() const { return code_ == Code::kNoSpace; }
  bool IsIOError() const { return code_ == Code::kIOError; }
  bool IsBadInput() const { return code_ == Code::kBadInput; }
  bool IsRefused() const { return code_ == Code::kRefused; }
  bool IsUnavailable() const { return code_ == Code::kUnavailable; }
  bool IsTimedOut() const { return code_ == Code::kTimedOut; }
  bool IsStopped() const { return code_ == Code::kStopped; }
  bool IsNotSupported() const { return code_ == Code::kNotSupported; }

  const std::string& message() const { return message_; }
  // The system's error number behind the failure; 0 when it came from
  // elsewhere.
  int error_number() const { return error_number_; }

  // The same failure, its message led by `context` and ": ".
  Status WithContext(std::string_view context) const;

 private:
  Status(Code code, std::string message, int error_number = 0)
      : code_(code), error_number_(error_number), message_(std::move(message)) {}

  Code code_ = Code::kOk;
  int error_number_ = 0;
  std::string message_;
};

}  // namespace varnel

#endif  // VARNEL_PLATFORM_STATUS_H_
