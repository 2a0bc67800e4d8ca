#include "platform/local_time.h"

#include <ctime>

namespace varnel::platform {

LocalTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  // A run has threads of its own, so a result that localtime shares among
  // them is no safe choice; glibc's localtime_r also reads the time zone
  // once, where localtime looks at it again on every call.
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace varnel::platform
