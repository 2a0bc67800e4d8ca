// The clock of a store's waits: the line after a second, the stop and the
// limit.
#include "store/store_waits.h"

#include <cstdio>

namespace varnel {

// `waits` is held by reference and must outlive the wait. Without a limit the deadline stays
// unset, so Check never times out.
StoreWait::StoreWait(const StoreWaits& waits, std::string what, std::optional<double> limit_s)
    : waits_(waits), what_(std::move(what)), start_(Clock::now()), limit_s_(limit_s) {
  if (limit_s) {
    deadline_ = start_ + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(*limit_s));
  }
}

Status StoreWait::Check() {
  // The stop is looked at before the limit, so a wait that meets both at once ends as Stopped.
  if (waits_.stop_requested && waits_.stop_requested()) {
    return Status::Stopped("the wait for " + what_ + " was stopped");
  }
  const Clock::time_point now = Clock::now();
  if (deadline_ && now >= *deadline_) {
    return Status::TimedOut("waited " + SecondsText(*limit_s_) + " for " + what_);
  }
  if (!told_ && now - start_ >= std::chrono::seconds(1)) {
    told_ = true;
    if (waits_.note) waits_.note("waiting for " + what_);
  }
  return Status::Ok();
}

std::chrono::milliseconds StoreWait::Left(std::chrono::milliseconds at_most) const {
  if (!deadline_) return at_most;
  // Rounded up, so that a remainder of 0.4 ms gives 1 ms rather than a zero wait ahead of the
  // deadline. Past the deadline the difference is negative, and the max below makes it 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - Clock::now());
  return std::max(std::chrono::milliseconds(0), std::min(left, at_most));
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

}  // namespace varnel
