// A collector's moments written out in UTC, by the C++ calendar, which needs
// no system call and no time zone.
#include "store/collector_row.h"

#include <chrono>
#include <cstdio>

namespace varnel {

std::string UtcText(std::time_t moment) {
  using namespace std::chrono;
  const sys_seconds time{seconds(moment)};
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long>(clock.hours().count()),
                static_cast<long>(clock.minutes().count()),
                static_cast<long>(clock.seconds().count()));
  return text;
}

}  // namespace varnel
