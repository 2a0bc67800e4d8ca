// A call's moment from its date and time texts: the clock's rule here, the
// calendar's in billing.
#include "output/call_moment.h"

#include "billing/calendar.h"

namespace varnel {

std::optional<std::int32_t> DayNumber(std::string_view date_text) {
  const std::optional<CivilDate> date = ReadDateText(date_text);
  if (!date) return std::nullopt;
  return DaysFromCivil(*date);
}

std::optional<std::int32_t> SecondOfDay(std::string_view time_text) {
  if (time_text.size() != 8 || time_text[2] != ':' || time_text[5] != ':') return std::nullopt;
  const auto hour = ReadDigits(time_text, 0, 2);
  const auto minute = ReadDigits(time_text, 3, 2);
  const auto second = ReadDigits(time_text, 6, 2);
  if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  return *hour * 3600 + *minute * 60 + *second;
}

std::optional<std::int64_t> CallStart(std::string_view date_text, std::string_view time_text) {
  const auto day = DayNumber(date_text);
  const auto second = SecondOfDay(time_text);
  if (!day || !second) return std::nullopt;
  // 1970/01/02 at 00:00:01 gives 1 * 86400 + 1 = 86401.
  return std::int64_t{*day} * kSecondsPerDay + *second;
}

}  // namespace varnel
