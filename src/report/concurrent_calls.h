#ifndef VARNEL_REPORT_CONCURRENT_CALLS_H_
#define VARNEL_REPORT_CONCURRENT_CALLS_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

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
// day. The changes add up in any order, so that the workers count them each
// for its own records into the one table. The memory grows with the days,
// never with the calls.
class ConcurrentCalls {
 public:
  // Counts for one thread; any number of them at once, each with its own.
  class Counter {
   public:
    explicit Counter(ConcurrentCalls& calls) : calls_(calls) {}
    void Add(const CallSpan& span) {
      if (span.duration == 0) return;
      Change(span.start, start_day_).fetch_add(1, std::memory_order_relaxed);
      Change(span.start + static_cast<std::int64_t>(span.duration), end_day_)
          .fetch_sub(1, std::memory_order_relaxed);
    }

   private:
    // Nearly every call starts, and ends, on the day of the one before.
    struct CachedDay {
      std::int64_t day = 0;
      std::atomic<std::int32_t>* changes = nullptr;
    };
    std::atomic<std::int32_t>& Change(std::int64_t second, CachedDay& cached);

    ConcurrentCalls& calls_;
    CachedDay start_day_;
    CachedDay end_day_;
  };

  void Add(const CallSpan& span) { Counter(*this).Add(span); }
  // Once no thread counts any more.
  ConcurrencyPeak Peak() const;

 private:
  std::atomic<std::int32_t>* Day(std::int64_t day);

  std::mutex mutex_;
  std::map<std::int64_t, std::unique_ptr<std::atomic<std::int32_t>[]>> changes_;  // by day
};

}  // namespace varnel

#endif  // VARNEL_REPORT_CONCURRENT_CALLS_H_
