// The local calendar on Windows.
#include "platform/local_time.h"

namespace varnel::platform {

std::tm LocalCalendar(std::time_t now) {
  std::tm local{};
  // localtime_s sets every field to -1 for a time it cannot convert, where
  // localtime_r leaves them as they were.
  if (localtime_s(&local, &now) != 0) return std::tm{};
  return local;
}

}  // namespace varnel::platform
