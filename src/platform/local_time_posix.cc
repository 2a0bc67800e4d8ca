// The local calendar on POSIX systems.
#include "platform/local_time.h"

namespace varnel::platform {

// glibc's localtime_r also reads the time zone once, where localtime looks
// at it again on every call.
std::tm LocalCalendar(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace varnel::platform
