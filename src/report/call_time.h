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
// "YYYY-MM-DD HH:MM:SS", as ISO 8601 writes it with a space.
std::string IsoMomentText(std::int64_t seconds);
// "H:MM:SS" of a count of seconds, the hours not limited to a day.
std::string DurationText(std::uint64_t seconds);

}  // namespace varnel

#endif  // VARNEL_REPORT_CALL_TIME_H_
