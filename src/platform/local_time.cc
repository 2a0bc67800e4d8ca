// The local clock and calendar, the same on every system; the one call
// that differs is LocalCalendar (local_time_posix.cc, local_time_windows.cc).
#include "platform/local_time.h"

#include <ctime>

namespace varnel::platform {

LocalTime LocalNow() {
  const std::tm local = LocalCalendar(std::time(nullptr));
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::time_t NextLocalDay(std::time_t now) {
  std::tm midnight = LocalCalendar(now);
  midnight.tm_mday += 1;
  midnight.tm_hour = 0;
  midnight.tm_min = 0;
  midnight.tm_sec = 0;
  midnight.tm_isdst = -1;  // whatever the clock says on that day
  const std::time_t next = std::mktime(&midnight);
  // A midnight the clock skips may come out an hour early; one that cannot
  // be worked out at all makes every question read the calendar.
  if (next == static_cast<std::time_t>(-1) || next <= now) return now + 1;
  return next;
}

void TodayYear::Read(std::time_t now) {
  year_ = LocalCalendar(now).tm_year + 1900;
  read_at_ = now;
  valid_until_ = NextLocalDay(now);
}

}  // namespace varnel::platform
