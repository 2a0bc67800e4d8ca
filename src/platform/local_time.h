#ifndef VARNEL_PLATFORM_LOCAL_TIME_H_
#define VARNEL_PLATFORM_LOCAL_TIME_H_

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

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_LOCAL_TIME_H_
