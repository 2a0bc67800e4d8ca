/*
 * Turns an errno value into a failed Status, such as "a.txt: No such file or directory" for
 * ENOENT.
 */
#include "platform/status.h"

#include <system_error>

namespace varnel {

Status ErrnoStatus(std::string_view path, int error_number) {
  std::string message(path);
  message += ": ";
  message += std::generic_category().message(error_number);
  return Status::Error(std::move(message));
}

}  // namespace varnel
