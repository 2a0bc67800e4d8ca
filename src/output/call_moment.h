// A record's date and time texts, as a line shows them, read as the moment a
// call started: the one calendar and clock rule of the database rows and the
// report.
#ifndef VARNEL_OUTPUT_CALL_MOMENT_H_
#define VARNEL_OUTPUT_CALL_MOMENT_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace varnel {

inline constexpr std::int64_t kSecondsPerHour = 60 * 60;
inline constexpr std::int64_t kSecondsPerDay = 24 * kSecondsPerHour;

// Days since 1970/01/01 of a date text "YYYY/MM/DD"; nothing when the text is
// not a calendar date of that form.
std::optional<std::int32_t> DayNumber(std::string_view date_text);

// Seconds since midnight of a time text "HH:MM:SS"; nothing when the text is
// not a time of day (an hour byte above 23, say).
std::optional<std::int32_t> SecondOfDay(std::string_view time_text);

// A call's start as seconds since 1970/01/01 00:00:00 of the record's own
// date and time, nothing when either is not valid.
std::optional<std::int64_t> CallStart(std::string_view date_text, std::string_view time_text);

}  // namespace varnel

#endif  // VARNEL_OUTPUT_CALL_MOMENT_H_
