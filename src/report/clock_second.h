// The second of the day of a record's clock, read straight from its bytes by
// the encoders that count a record without its texts.
#ifndef VARNEL_REPORT_CLOCK_SECOND_H_
#define VARNEL_REPORT_CLOCK_SECOND_H_

#include <cstdint>
#include <span>

#include "billing/record_layout.h"

namespace varnel {

// The second of the day of a record's clock, when its text is of the form
// HH:MM:SS and a valid time of day; -1 for any other.
inline std::int32_t ClockSecond(std::span<const std::uint8_t, kClockSize> bytes) {
  if (bytes[0] > 23 || bytes[1] > 59 || bytes[2] > 59) return -1;
  return bytes[0] * 3600 + bytes[1] * 60 + bytes[2];
}

}  // namespace varnel

#endif  // VARNEL_REPORT_CLOCK_SECOND_H_
