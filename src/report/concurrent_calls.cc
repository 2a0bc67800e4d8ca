// The calls in progress, counted second by second in a table of changes
// per day under one lock, and their peak.
#include "report/concurrent_calls.h"

#include <limits>
#include <memory>
#include <utility>

#include "report/call_time.h"
#include "report/parallel_parts.h"

namespace varnel {
namespace {

// Rounds down for a positive b, where plain division rounds toward zero: second -1 belongs to day
// -1, not day 0.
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
  // The array of 8192 changes takes 64 KiB, hence the heap rather than the stack.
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
  const std::int64_t into = second - cached_day_start_;
  if (cached_ == nullptr || into < 0 || into >= kSecondsPerDay) {
    const std::int64_t day = FloorDiv(second, kSecondsPerDay);
    std::vector<std::int32_t>& changes = changes_[day];
    if (changes.empty()) changes.resize(kSecondsPerDay);
    // The pointer stays good: map entries do not move, and a day's vector gets its full size once.
    cached_ = &changes;
    cached_day_start_ = day * kSecondsPerDay;
    return changes[static_cast<std::size_t>(second - cached_day_start_)];
  }
  return (*cached_)[static_cast<std::size_t>(into)];
}

ConcurrencyPeak ConcurrentCalls::Peak() const {
  // Each day on a thread: the sum of its changes and its highest running
  // count from 0, first reached where; then the days in order. Between two
  // days with changes the count stays what it was.
  struct DayPeak {
    std::int64_t sum = 0;
    std::int64_t highest = std::numeric_limits<std::int64_t>::min();
    std::int64_t at = 0;
  };
  std::vector<std::pair<std::int64_t, const std::vector<std::int32_t>*>> days;
  for (const auto& [day, changes] : changes_) days.emplace_back(day, &changes);
  std::vector<DayPeak> peaks(days.size());
  ForEachPart(days.size(), [&](std::size_t i) {
    const std::vector<std::int32_t>& changes = *days[i].second;
    DayPeak& day = peaks[i];
    for (std::size_t second = 0; second < changes.size(); ++second) {
      day.sum += changes[second];
      if (day.sum > day.highest) {
        day.highest = day.sum;
        day.at = static_cast<std::int64_t>(second);
      }
    }
  });
  ConcurrencyPeak peak;
  std::int64_t before = 0;
  for (std::size_t i = 0; i < days.size(); ++i) {
    // Only a strictly higher count replaces the peak, so the earliest second wins a tie. With 3
    // calls carried over, a day's own highest of 2 counts as 5.
    if (before + peaks[i].highest > static_cast<std::int64_t>(peak.calls)) {
      peak.calls = static_cast<std::uint64_t>(before + peaks[i].highest);
      peak.at = days[i].first * kSecondsPerDay + peaks[i].at;
    }
    before += peaks[i].sum;
  }
  return peak;
}

}  // namespace varnel
