// The local clock and calendar: the time now, the start of the next local day,
// and today's year as a run asks it at every section.
#ifndef VARNEL_PLATFORM_LOCAL_TIME_H_
#define VARNEL_PLATFORM_LOCAL_TIME_H_

#include <ctime>

namespace varnel::platform {

// The computer's clock in local time, to the second.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LocalTime LocalNow();

// The local calendar at `now`. A run has threads of its own, so the result
// is the caller's, where localtime's is shared among them.
std::tm LocalCalendar(std::time_t now);

// The first second of the next local day after `now`: the moment a date read
// at `now` stops being true. Never later than that moment, so a day that
// starts off midnight (a clock change) is read again early rather than late.
std::time_t NextLocalDay(std::time_t now);

// Today's year in local time, asked for at every day section's start. The
// calendar is read only when the day may have changed: a reading holds until
// NextLocalDay, so between two midnights a question costs one look at the
// clock. One object serves one thread.
class TodayYear {
 public:
  // Inline, as it is asked at every section start.
  int Get() {
    const std::time_t now = std::time(nullptr);
    // A clock set back is read again as well.
    if (now < read_at_ || now >= valid_until_) Read(now);
    return year_;
  }

 private:
  void Read(std::time_t now);

  std::time_t read_at_ = 0;
  std::time_t valid_until_ = 0;
  int year_ = 0;
};

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_LOCAL_TIME_H_
