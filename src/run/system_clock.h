#ifndef VARNEL_RUN_SYSTEM_CLOCK_H_
#define VARNEL_RUN_SYSTEM_CLOCK_H_

#include "run/run_screen.h"

namespace varnel {

// The computer's own clock, in local time.
class SystemClock final : public RunClock {
 public:
  int SecondsNow() override;
  int TodayYear() override;
};

}  // namespace varnel

#endif  // VARNEL_RUN_SYSTEM_CLOCK_H_
