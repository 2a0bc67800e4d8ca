// Lines written to a standard stream, the same on every system; a
// terminal is told apart in streams_posix.cc and streams_windows.cc.
#include "platform/streams.h"

#include <cerrno>

namespace varnel::platform {

Status WriteLine(std::FILE* stream, std::string_view name, std::string_view text) {
  errno = 0;
  const bool written =
      std::fprintf(stream, "%.*s\n", static_cast<int>(text.size()), text.data()) >= 0;
  if (std::fflush(stream) != 0 || !written)
    return Status::FromErrno(name, errno != 0 ? errno : EIO);
  return Status::Ok();
}

}  // namespace varnel::platform
