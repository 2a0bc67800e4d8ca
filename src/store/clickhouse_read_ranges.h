// How a read of calls FINAL is shared among requests at once: ranges of
// (exchange, call_date) that together take in every call once.
#ifndef VARNEL_STORE_CLICKHOUSE_READ_RANGES_H_
#define VARNEL_STORE_CLICKHOUSE_READ_RANGES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

// The rows that the calls of one exchange and day come to, copies counted.
struct DayRows {
  std::string exchange;
  std::string call_date;
  std::uint64_t rows = 0;
};

// A server collapses copies of a call only within one exchange and day,
// the head of calls' sorting key, and reads FINAL on one thread: requests
// over disjoint ranges of them run at once and give each call once between
// them. Of the days in `days`, this cuts the whole line of (exchange,
// call_date), the first range open below and the last above, into ranges of
// about equal rows, and deals them to at most `requests` conditions, each
// an SQL condition on calls: range 0 to the first, 1 to the second, and so
// on round, so that each request holds days from all over the read and the
// requests of a read in the order of the days go on side by side.
std::vector<std::string> ReadRangeConditions(std::vector<DayRows> days, std::size_t requests);

}  // namespace varnel

#endif  // VARNEL_STORE_CLICKHOUSE_READ_RANGES_H_
