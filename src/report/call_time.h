#ifndef VARNEL_REPORT_CALL_TIME_H_
#define VARNEL_REPORT_CALL_TIME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "output/call_moment.h"

namespace varnel {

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
