// StoreWaits, how long a store waits for its server and for other loaders'
// locks, and StoreWait, the clock of one such wait.
#ifndef VARNEL_STORE_STORE_WAITS_H_
#define VARNEL_STORE_STORE_WAITS_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace varnel {

// How long a store waits for its server and for the locks that other
// loaders hold, and whom it tells while it waits. No wait is silent, and
// none outlasts a stop.
struct StoreWaits {
  double connect_timeout_s = 30;
  // Another loader may hold the lock for as long as a big file takes.
  double lock_timeout_s = 600;
  // Looked at every few hundredths of a second while a wait goes on: true
  // ends it.
  std::function<bool()> stop_requested;
  // Told once, after a second of one wait, what it waits for.
  std::function<void(std::string_view line)> note;
};

// One wait, from its start: it tells what it waits for once it has gone on
// for a second, and ends at a stop or at its limit.
class StoreWait {
 public:
  // `what` names what is waited for, as the line tells it: "the lock on
  // calls.db held by another process". No `limit_s`: only a stop ends it.
  StoreWait(const StoreWaits& waits, std::string what, std::optional<double> limit_s);

  // Ok while the wait may go on; Stopped once a stop came, TimedOut once the
  // limit is reached, each naming what was waited for.
  Status Check();

  // What is left of the limit, or `at_most` when that is less.
  std::chrono::milliseconds Left(std::chrono::milliseconds at_most) const;

 private:
  using Clock = std::chrono::steady_clock;

  const StoreWaits& waits_;
  std::string what_;
  Clock::time_point start_;
  std::optional<Clock::time_point> deadline_;
  std::optional<double> limit_s_;
  bool told_ = false;
};

// How long a wait sleeps between two looks at the stop and its limit.
inline constexpr std::chrono::milliseconds kWaitStep{25};

// "30 s", "0.5 s": a limit as messages give it.
std::string SecondsText(double seconds);

}  // namespace varnel

#endif  // VARNEL_STORE_STORE_WAITS_H_
