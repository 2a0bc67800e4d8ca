// The calendar of a record's date text, "YYYY/MM/DD": which texts are dates,
// the length of a month, and days counted from 1970/01/01.
#ifndef VARNEL_BILLING_CALENDAR_H_
#define VARNEL_BILLING_CALENDAR_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace varnel {

struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// Reads `count` ASCII digits at `at` of `text`, which has them; nothing when
// any of them is not a digit.
std::optional<int> ReadDigits(std::string_view text, std::size_t at, std::size_t count);

// The date of a text "YYYY/MM/DD"; nothing when the text is not a calendar
// date of that form.
std::optional<CivilDate> ReadDateText(std::string_view text);

int DaysInMonth(int year, int month);

// Days since 1970/01/01 of a date of the proleptic Gregorian calendar.
std::int32_t DaysFromCivil(const CivilDate& date);

}  // namespace varnel

#endif  // VARNEL_BILLING_CALENDAR_H_
