// A finding of the rules that flag unusual traffic as the flags table keeps
// it, and the days of units that the rules read back from the calls.
#ifndef VARNEL_STORE_FLAG_ROW_H_
#define VARNEL_STORE_FLAG_ROW_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace varnel {

struct FlagRow {
  std::int64_t import_id = 0;
  std::string rule;
  std::string calling_number;
  std::string first_call;  // "YYYY-MM-DD HH:MM:SS"
  std::string last_call;
  // A row of the same rule and number whose first call lies in
  // [period_start, period_end) is this finding's row: the period is the
  // finding's day, night or call.
  std::string period_start;
  std::string period_end;
  std::uint64_t calls = 0;
  std::uint64_t duration_s = 0;
  std::uint64_t units = 0;
  std::string detail;
};

// Whether a finding holds more than its stored row: more calls, or as many
// and more units, or as many of both and more seconds. A load of another
// file's part of the same day never makes a finding shrink.
inline bool HasGrown(const FlagRow& row, std::uint64_t stored_calls, std::uint64_t stored_units,
                     std::uint64_t stored_duration_s) {
  if (row.calls != stored_calls) return row.calls > stored_calls;
  if (row.units != stored_units) return row.units > stored_units;
  return row.duration_s > stored_duration_s;
}

// Takes the units of the calls of numbers[number] on one day, "YYYY-MM-DD".
using DailyUnitsSink =
    std::function<void(std::size_t number, std::string_view date, std::uint64_t units)>;

}  // namespace varnel

#endif  // VARNEL_STORE_FLAG_ROW_H_
