// The rules that judge one line's calls side by side: overlap, burst and
// above_baseline. They take the calls of one calling number in the order of
// their starts and append their findings without the number, which the
// caller fills in.
#ifndef VARNEL_REPORT_FLAGS_LINE_RULES_H_
#define VARNEL_REPORT_FLAGS_LINE_RULES_H_

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "report/flags/call_log.h"
#include "report/flags/finding.h"
#include "report/flags/flag_options.h"

namespace varnel {

// One line's calls of one day.
struct LineDay {
  std::int32_t day = 0;
  CallSums sums;
};

// The finding's calls are those the sums are of.
void SetSums(const CallSums& sums, Finding& finding);

// The units of a line's calls on one day on which it called.
struct DayUnits {
  std::int32_t day = 0;
  std::uint64_t units = 0;
  friend bool operator==(const DayUnits&, const DayUnits&) = default;
};

// Judges line after line, keeping its working memory from one to the next:
// a run judges millions of lines.
class LineJudge {
 public:
  explicit LineJudge(const FlagOptions& options) : options_(options) {}

  // Takes the calls of the next line, sorted by start, their days set, and
  // sums its days.
  void Start(std::span<const LoggedCall> calls);
  const std::vector<LineDay>& days() const { return days_; }

  // overlap: per day, the calls that were in progress while another of the
  // line's calls was; a call occupies [start, start + duration).
  void FindOverlaps(std::vector<Finding>& out);

  // burst: per day, the window of burst_minutes from one of its calls' start
  // that holds the most calls started, the earliest of equals, when it holds
  // at least burst_calls. The window may run into the next day.
  void FindBursts(std::vector<Finding>& out);

  // above_baseline: whether each of `days`, from `first_day` on, took at
  // least the factor times the median of the units of the days with calls
  // among the kBaselineDays before it, and at least the least units, with
  // calls on at least kBaselineMinDays of them. Both lists hold the line's
  // days in their order; `history`, the days looked back on.
  void JudgeBaselines(std::span<const LineDay> days, std::span<const DayUnits> history,
                      std::int32_t first_day, std::vector<Finding>& out);

 private:
  bool AnyOverlap() const;
  void MarkOverlaps();
  void CountMostAtOnce();
  std::uint64_t MostAtOnce(std::int32_t day) const;
  bool AnyBurst() const;
  static Finding BaselineFinding(const LineDay& day, std::size_t days_looked_back,
                                 std::uint64_t median_twice);

  const FlagOptions& options_;
  std::span<const LoggedCall> calls_;
  std::vector<LineDay> days_;
  std::vector<std::uint8_t> marked_;
  // The end and day of the calls in progress, the first end on top.
  std::vector<std::pair<std::int64_t, std::int32_t>> in_progress_;
  // By day: of the calls in progress, and of the most at once.
  std::vector<std::pair<std::int32_t, std::uint64_t>> days_in_progress_;
  std::vector<std::pair<std::int32_t, std::uint64_t>> most_at_once_;
  std::vector<std::uint64_t> window_units_;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_LINE_RULES_H_
