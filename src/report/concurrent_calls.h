// The most calls in progress at once over a run, counted from the changes
// that each call's start and end make.
#ifndef VARNEL_REPORT_CONCURRENT_CALLS_H_
#define VARNEL_REPORT_CONCURRENT_CALLS_H_

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include "report/traffic_totals.h"

namespace varnel {

// The most calls that were going on at once, and the first second at which
// they were.
struct ConcurrencyPeak {
  std::uint64_t calls = 0;
  std::int64_t at = 0;
};

// Counts calls in progress second by second: each call adds one at its first
// second and takes it away after its last, in a table of 86400 changes per
// day. The changes add up in any order, so that the workers gather them each
// for its own records and count them into the one table. The memory grows
// with the days, never with the calls.
class ConcurrentCalls {
 public:
  // Gathers the changes of one thread; any number of them at once, each
  // with its own.
  class Counter {
   public:
    explicit Counter(ConcurrentCalls& calls) : calls_(calls) {}
    void Add(const CallSpan& span) {
      if (span.duration == 0) return;
      if (count_ + 2 > kGathered) Flush();
      // The second, doubled, and 1 for the end of a call.
      changes_[count_++] = 2 * span.start;
      changes_[count_++] = 2 * (span.start + static_cast<std::int64_t>(span.duration)) + 1;
    }
    // Counts what was gathered.
    void Flush();

   private:
    // The calls of some thousands of records: they lie close in time, so
    // that counting them visits a small stretch of the table, under one
    // lock that the workers then seldom meet at.
    static constexpr std::size_t kGathered = 16384;

    ConcurrentCalls& calls_;
    std::size_t count_ = 0;
    std::array<std::int64_t, kGathered> changes_;
  };

  void Add(const CallSpan& span);
  // Once every counter has flushed.
  ConcurrencyPeak Peak() const;

 private:
  void AddChanges(std::span<const std::int64_t> changes);
  std::int32_t& Change(std::int64_t second);

  std::mutex mutex_;
  std::map<std::int64_t, std::vector<std::int32_t>> changes_;  // by day
  // The day of the last change: a batch's calls lie in one day nearly always.
  std::int64_t cached_day_start_ = 0;
  std::vector<std::int32_t>* cached_ = nullptr;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_CONCURRENT_CALLS_H_
