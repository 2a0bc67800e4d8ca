#include "report/concurrent_calls.h"

#include "report/call_time.h"

namespace varnel {
namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return q * b > a ? q - 1 : q;
}

}  // namespace

std::atomic<std::int32_t>& ConcurrentCalls::Counter::Change(std::int64_t second,
                                                            CachedDay& cached) {
  const std::int64_t day = FloorDiv(second, kSecondsPerDay);
  if (cached.changes == nullptr || cached.day != day) cached = {day, calls_.Day(day)};
  return cached.changes[second - day * kSecondsPerDay];
}

std::atomic<std::int32_t>* ConcurrentCalls::Day(std::int64_t day) {
  const std::lock_guard lock(mutex_);
  std::unique_ptr<std::atomic<std::int32_t>[]>& changes = changes_[day];
  if (changes == nullptr) changes = std::make_unique<std::atomic<std::int32_t>[]>(kSecondsPerDay);
  return changes.get();
}

ConcurrencyPeak ConcurrentCalls::Peak() const {
  ConcurrencyPeak peak;
  std::int64_t running = 0;
  // Between two days with changes the count stays what it was.
  for (const auto& [day, changes] : changes_) {
    for (std::int64_t second = 0; second < kSecondsPerDay; ++second) {
      running += changes[second].load(std::memory_order_relaxed);
      if (running > static_cast<std::int64_t>(peak.calls)) {
        peak.calls = static_cast<std::uint64_t>(running);
        peak.at = day * kSecondsPerDay + second;
      }
    }
  }
  return peak;
}

}  // namespace varnel
