#include <ctime>

#include "app/extraction_run.h"
#include "app/run_screen.h"

namespace varnel {
namespace {

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  // The program has one thread, so localtime's shared result is safe here.
  return *std::localtime(&now);
}

}  // namespace

int SystemClock::SecondsNow() {
  const std::tm now = LocalNow();
  return ClockSeconds(now.tm_hour, now.tm_min, now.tm_sec);
}

int SystemClock::TodayYear() { return LocalNow().tm_year + 1900; }

}  // namespace varnel
