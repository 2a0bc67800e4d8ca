// SystemClock, a run's clock read from the computer's own clock in local time.
#ifndef VARNEL_RUN_SYSTEM_CLOCK_H_
#define VARNEL_RUN_SYSTEM_CLOCK_H_

#include "platform/local_time.h"
#include "run/run_screen.h"

namespace varnel {

// The computer's own clock, in local time.
class SystemClock final : public RunClock {
 public:
  int SecondsNow() override;
  // Read from the calendar once a day: a run of many short day sections asks
  // at every one.
  int TodayYear() override { return today_year_.Get(); }

 private:
  platform::TodayYear today_year_;
};

}  // namespace varnel

#endif  // VARNEL_RUN_SYSTEM_CLOCK_H_
