// The calendar and clock texts of the report: dates, moments and durations
// from days and seconds counted from 1970/01/01.
#include "report/call_time.h"

#include <cstdio>

namespace varnel {
namespace {

struct Civil {
  int year, month, day;
};

// Years are counted from March 1 here, so that a leap day falls at the end of its year, and in
// eras of 400 years or 146097 days. Day 0 becomes 719468: era 4, day 135080 of it, year 369, day
// 306 of that year, shifted month 10, which gives 1970/01/01.
Civil CivilFromDays(std::int32_t days) {
  days += 719468;
  // Division truncates toward zero, so a negative count is lowered first: -1 gives era -1 and
  // day_of_era 146096, not a negative day.
  const int era = (days >= 0 ? days : days - 146096) / 146097;
  const int day_of_era = days - era * 146097;
  // Leap days are taken out before dividing by 365. The last term matters only on day 146096, the
  // era's final leap day, which would otherwise come out as year 400 instead of 399.
  const int year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Five months from March on have 153 days, and so have the five from August; month 0 is March.
  const int shifted_month = (5 * day_of_year + 2) / 153;
  const int day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const int month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  // January and February close a year begun in March, so they belong to the next calendar year.
  return {year_of_era + era * 400 + (month <= 2), month, day};
}

// A moment as its day's date and its second of the day.
struct DateAndClock {
  Civil date;
  int second;
};

DateAndClock Split(std::int64_t seconds) {
  std::int64_t day = seconds / kSecondsPerDay;
  std::int64_t rest = seconds % kSecondsPerDay;
  // A moment before 1970 leaves a negative remainder: -1 becomes day -1 and second 86399, that is
  // 1969/12/31 23:59:59.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --day;
  }
  return {CivilFromDays(static_cast<std::int32_t>(day)), static_cast<int>(rest)};
}

// The moment's date as DateText writes it, `separator` between its parts,
// then a space and the clock.
std::string Moment(std::int64_t seconds, char separator) {
  const auto [civil, second] = Split(seconds);
  char text[48];
  std::snprintf(text, sizeof text, "%04d%c%02d%c%02d %02d:%02d:%02d", civil.year, separator,
                civil.month, separator, civil.day, second / 3600, second / 60 % 60, second % 60);
  return text;
}

}  // namespace

CoveredDays DaysCovered(std::optional<std::int64_t> first_start,
                        std::optional<std::int64_t> last_start) {
  if (!first_start || !last_start) return {};
  // Both end days count, hence the 1 added. The last start must not fall on a day before the
  // first's, as the difference is made unsigned.
  return {DayOf(*first_start),
          static_cast<std::uint32_t>(DayOf(*last_start) - DayOf(*first_start) + 1)};
}

std::string CoveredDaysText(CoveredDays days) {
  if (days.count == 0) return "no day";
  if (days.count == 1) return "the 1 day " + DateText(days.first);
  return "the " + std::to_string(days.count) + " days from " + DateText(days.first) + " to " +
         DateText(days.first + static_cast<std::int32_t>(days.count) - 1);
}

std::string DateText(std::int32_t day) {
  const Civil civil = CivilFromDays(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d", civil.year, civil.month, civil.day);
  return text;
}

std::string MomentText(std::int64_t seconds) { return Moment(seconds, '/'); }

std::string StampText(std::int64_t seconds) {
  std::string text;
  AppendStamp(seconds, text);
  return text;
}

void AppendStamp(std::int64_t seconds, std::string& out) {
  const auto [civil, clock] = Split(seconds);
  // A year of other than four digits, as only a date far off gives, takes
  // the general form.
  if (civil.year < 0 || civil.year > 9999) {
    out += Moment(seconds, '-');
    return;
  }
  const int parts[] = {civil.month, civil.day, clock / 3600, clock / 60 % 60, clock % 60};
  // Exactly the 19 characters of the stamp with no terminating zero, which is why the append below
  // passes the size.
  char text[19];
  text[0] = static_cast<char>('0' + civil.year / 1000);
  text[1] = static_cast<char>('0' + civil.year / 100 % 10);
  text[2] = static_cast<char>('0' + civil.year / 10 % 10);
  text[3] = static_cast<char>('0' + civil.year % 10);
  constexpr char kSeparators[] = "-- ::";
  for (int i = 0; i < 5; ++i) {
    // Each round fills three places, a separator and two digits: the separators land at 4, 7, 10,
    // 13 and 16, the last digit at 18.
    text[4 + 3 * i] = kSeparators[i];
    text[5 + 3 * i] = static_cast<char>('0' + parts[i] / 10);
    text[6 + 3 * i] = static_cast<char>('0' + parts[i] % 10);
  }
  out.append(text, sizeof text);
}

// Only minutes and seconds wrap at 60: 90061 seconds give "25:01:01".
std::string DurationText(std::uint64_t seconds) {
  char text[40];
  std::snprintf(text, sizeof text, "%llu:%02u:%02u",
                static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  return text;
}

}  // namespace varnel
