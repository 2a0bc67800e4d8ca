#ifndef VARNEL_REPORT_CONCURRENT_CALLS_H_
#define VARNEL_REPORT_CONCURRENT_CALLS_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "output/record_consumer.h"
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
// day. The memory grows with the days, never with the calls.
class ConcurrentCalls {
 public:
  void Add(const CallSpan& span);
  // Adds every span of `encoded`, as AppendSpan wrote them.
  void AddEncoded(std::string_view encoded);
  ConcurrencyPeak Peak() const;

 private:
  std::int32_t& Change(std::int64_t second);

  std::map<std::int64_t, std::vector<std::int32_t>> changes_;  // by day
  std::int64_t cached_day_ = 0;
  std::vector<std::int32_t>* cached_ = nullptr;
};

// A span in eight bytes, as a report's encoder hands it on in the order of
// the records: the start offset from year 0 in the high 41 bits, the duration
// in the low 23. A duration count of 2^31 and above, which the decoder keeps
// as it stands, still gives less than 2^23 seconds.
void AppendSpan(const CallSpan& span, RecordBuffer& out);

}  // namespace varnel

#endif  // VARNEL_REPORT_CONCURRENT_CALLS_H_
