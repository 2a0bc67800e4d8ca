// The local calendar on Windows.
#include "platform/local_time.h"

namespace varnel::platform {

std::tm LocalCalendar(std::time_t now) {
  std::tm local{};
  localtime_s(&local, &now);
  return local;
}

}  // namespace varnel::platform
