// SystemClock's time of day, from the platform's local clock.
#include "run/system_clock.h"

#include "platform/local_time.h"
#include "run/extraction_run.h"

namespace varnel {

int SystemClock::SecondsNow() {
  const platform::LocalTime now = platform::LocalNow();
  return ClockSeconds(now.hour, now.minute, now.second);
}

}  // namespace varnel
