// Tests of the local calendar: the next local day and today's year, whatever
// the machine's time zone.
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace varnel {
namespace {

struct LocalDay {
  int year, month, day;
  bool operator==(const LocalDay&) const = default;
};

std::tm Local(std::time_t t) { return *std::localtime(&t); }
LocalDay DayOf(std::time_t t) {
  const std::tm local = Local(t);
  return {local.tm_year, local.tm_mon, local.tm_mday};
}

// Whatever the machine's time zone: the next day starts after `now`, within
// a day and an hour, and the second before it still belongs to `now`'s day.
TEST(NextLocalDayTest, IsTheFirstSecondOfTheNextDay) {
  const std::time_t now = std::time(nullptr);
  // Around now, the last second of a year and a leap day.
  for (std::time_t t : {now, std::time_t{1798761599}, std::time_t{1709164800}, std::time_t{0}}) {
    const std::time_t next = platform::NextLocalDay(t);
    EXPECT_GT(next, t);
    EXPECT_LE(next - t, 25 * 60 * 60);
    EXPECT_EQ(DayOf(next - 1), DayOf(t)) << t;
    EXPECT_FALSE(DayOf(next) == DayOf(t)) << t;
  }
}

TEST(TodayYearTest, IsTheYearOfTheLocalDate) {
  platform::TodayYear today;
  const int year = platform::LocalNow().year;
  EXPECT_EQ(today.Get(), year);
  EXPECT_EQ(today.Get(), year);
}

}  // namespace
}  // namespace varnel
