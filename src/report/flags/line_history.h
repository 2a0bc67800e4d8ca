// Where above_baseline finds a line's days before the run: records kept from
// earlier runs, such as a database's. The rules know it by this interface
// alone; a program that keeps such records gives them one.
#ifndef VARNEL_REPORT_FLAGS_LINE_HISTORY_H_
#define VARNEL_REPORT_FLAGS_LINE_HISTORY_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/status.h"

namespace varnel {

class LineHistory {
 public:
  // Takes the units of the calls of numbers[number] on `day`.
  using AddDay = std::function<void(std::size_t number, std::int32_t day, std::uint64_t units)>;

  virtual ~LineHistory() = default;

  // For each of `numbers` (calling numbers as the lines show them), the
  // units of its calls on each day of [first_day, end_day) on which it
  // called, days counted from 1970/01/01; the days may come in any order,
  // each number's each day once.
  [[nodiscard]] virtual Status DailyUnits(std::span<const std::string> numbers,
                                          std::int32_t first_day, std::int32_t end_day,
                                          const AddDay& add) = 0;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_LINE_HISTORY_H_
