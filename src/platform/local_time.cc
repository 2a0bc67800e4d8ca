#include "platform/local_time.h"

#include <ctime>

namespace varnel::platform {

LocalTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  // The program has one thread, so localtime's shared result is safe here.
  const std::tm local = *std::localtime(&now);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace varnel::platform
