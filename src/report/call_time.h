// Dates, moments and durations as the report and its CSV files write them,
// and the days a run's means are taken over.
#ifndef VARNEL_REPORT_CALL_TIME_H_
#define VARNEL_REPORT_CALL_TIME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "output/call_moment.h"

namespace varnel {

// The calendar days a run's means are taken over: every day from the first
// call's date to the last call's, those without calls too.
struct CoveredDays {
  std::int32_t first = 0;  // days since 1970/01/01
  std::uint32_t count = 0;
};

// The day since 1970/01/01 of a moment in seconds since then, and the first
// second of a day.
inline std::int32_t DayOf(std::int64_t seconds) {
  std::int64_t day = seconds / kSecondsPerDay;
  if (day * kSecondsPerDay > seconds) --day;
  return static_cast<std::int32_t>(day);
}
inline std::int64_t DayStart(std::int32_t day) { return std::int64_t{day} * kSecondsPerDay; }

// The days from the date of the first start to that of the last; none
// without them.
CoveredDays DaysCovered(std::optional<std::int64_t> first_start,
                        std::optional<std::int64_t> last_start);
// "the 4 days from 2026/07/30 to 2026/08/02", "the 1 day 2026/07/15".
std::string CoveredDaysText(CoveredDays days);

std::string DateText(std::int32_t day);
// "YYYY/MM/DD HH:MM:SS".
std::string MomentText(std::int64_t seconds);
// "YYYY-MM-DD HH:MM:SS", as a database writes a timestamp.
std::string StampText(std::int64_t seconds);
// The same appended to `out`, for a file of many: without a format string.
void AppendStamp(std::int64_t seconds, std::string& out);
// "H:MM:SS" of a count of seconds, the hours not limited to a day.
std::string DurationText(std::uint64_t seconds);

}  // namespace varnel

#endif  // VARNEL_REPORT_CALL_TIME_H_
