// The kinds of the system's error numbers, and the messages made of them.
#include "platform/status.h"

#include <cerrno>
#include <system_error>

namespace varnel {
namespace {

Status::Code CodeOf(int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENOTDIR:
      return Status::Code::kNotFound;
    case EEXIST:
      return Status::Code::kAlreadyExists;
    case EACCES:
    case EPERM:
    case EROFS:
      return Status::Code::kPermissionDenied;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return Status::Code::kNoSpace;
    // The stop signals' handlers restart no call, so one that a signal breaks off fails with EINTR
    // and reads as a stop.
    case EINTR:
      return Status::Code::kStopped;
    case ETIMEDOUT:
      return Status::Code::kTimedOut;
    case EINVAL:
    case ENOTSUP:
#if defined(EOPNOTSUPP) && EOPNOTSUPP != ENOTSUP
    // Where both names share one number, as on Linux, a second case of that value would not
    // compile.
    case EOPNOTSUPP:
#endif
      return Status::Code::kNotSupported;
    // Any other number lands here, even 0, so FromErrno never yields an ok Status.
    default:
      return Status::Code::kIOError;
  }
}

}  // namespace

Status Status::FromErrno(std::string_view context, int error_number) {
  std::string message(context);
  message += ": ";
  message += std::generic_category().message(error_number);
  return {CodeOf(error_number), std::move(message), error_number};
}

Status Status::WithContext(std::string_view context) const {
  // Success passes through unchanged, so a caller can add context without checking first.
  if (ok()) return *this;
  std::string message(context);
  message += ": ";
  message += message_;
  return {code_, std::move(message), error_number_};
}

}  // namespace varnel
