// The calendar and clock arithmetic behind a call's moment: date and time texts
// checked, and days counted from 1970/01/01.
#include "output/call_moment.h"

namespace varnel {
namespace {

std::optional<int> ReadDigits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The proleptic Gregorian calendar counted from a year that starts in March,
// so that the leap day comes last.
std::int32_t DaysFromCivil(int year, int month, int day) {
  year -= month <= 2;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int year_of_era = year - era * 400;
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::optional<std::int32_t> DayNumber(std::string_view date_text) {
  if (date_text.size() != 10 || date_text[4] != '/' || date_text[7] != '/') return std::nullopt;
  const auto year = ReadDigits(date_text, 0, 4);
  const auto month = ReadDigits(date_text, 5, 2);
  const auto day = ReadDigits(date_text, 8, 2);
  if (!year || !month || !day || *month < 1 || *month > 12) return std::nullopt;
  if (*day < 1 || *day > DaysInMonth(*year, *month)) return std::nullopt;
  return DaysFromCivil(*year, *month, *day);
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
  return std::int64_t{*day} * kSecondsPerDay + *second;
}

}  // namespace varnel
