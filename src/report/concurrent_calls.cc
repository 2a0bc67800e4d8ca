#include "report/concurrent_calls.h"

#include <memory>

#include "report/call_time.h"

namespace varnel {
namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return q * b > a ? q - 1 : q;
}

}  // namespace

void ConcurrentCalls::Counter::Flush() {
  calls_.AddChanges(std::span(changes_).first(count_));
  count_ = 0;
}

void ConcurrentCalls::Add(const CallSpan& span) {
  const auto counter = std::make_unique<Counter>(*this);
  counter->Add(span);
  counter->Flush();
}

void ConcurrentCalls::AddChanges(std::span<const std::int64_t> changes) {
  const std::lock_guard lock(mutex_);
  for (const std::int64_t change : changes) {
    // An arithmetic shift, so that the seconds before 1970 come back too.
    Change(change >> 1) += (change & 1) != 0 ? -1 : 1;
  }
}

std::int32_t& ConcurrentCalls::Change(std::int64_t second) {
  const std::int64_t day = FloorDiv(second, kSecondsPerDay);
  if (cached_ == nullptr || cached_day_ != day) {
    std::vector<std::int32_t>& changes = changes_[day];
    if (changes.empty()) changes.resize(kSecondsPerDay);
    cached_ = &changes;
    cached_day_ = day;
  }
  return (*cached_)[static_cast<std::size_t>(second - day * kSecondsPerDay)];
}

ConcurrencyPeak ConcurrentCalls::Peak() const {
  ConcurrencyPeak peak;
  std::int64_t running = 0;
  // Between two days with changes the count stays what it was.
  for (const auto& [day, changes] : changes_) {
    for (std::size_t second = 0; second < changes.size(); ++second) {
      running += changes[second];
      if (running > static_cast<std::int64_t>(peak.calls)) {
        peak.calls = static_cast<std::uint64_t>(running);
        peak.at = day * kSecondsPerDay + static_cast<std::int64_t>(second);
      }
    }
  }
  return peak;
}

}  // namespace varnel
