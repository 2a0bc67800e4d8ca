// The six rules that flag unusual traffic, fed the calls of a run from the
// worker threads and judged once the run is over.
#ifndef VARNEL_REPORT_FLAGS_FLAG_RULES_H_
#define VARNEL_REPORT_FLAGS_FLAG_RULES_H_

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/flags/call_log.h"
#include "report/flags/finding.h"
#include "report/flags/flag_options.h"
#include "report/flags/line_history.h"
#include "report/flags/period_table.h"
#include "report/flags/prefix_set.h"
#include "report/flags/work_team.h"

namespace varnel {

// A call with a valid start, as the rules take it.
struct FlagCall {
  std::string_view calling;  // as the line shows it
  std::string_view called;
  std::int64_t start = 0;  // seconds since 1970/01/01 00:00:00
  std::uint32_t duration_s = 0;
  std::uint32_t units = 0;
  std::uint32_t file_index = 0;  // the run's input it came from
};

// Each worker adds its calls through a Counter of its own. A counter sums
// what a rule needs of a call alone (night_international, hot_destination,
// long_call) as the call comes, and logs the rest in 16 bytes a call, spread
// by line over parts. Judge takes each part, of all counters, on a thread of
// its own: it sorts the part's calls by line and start and judges each line
// (overlap, burst, above_baseline), then merges the sums.
//
// A line is the calling number as a 64-bit word: the high word of its key
// (ShortNumberKey) for a number of 1 to 16 digits and letters B to E, as
// nearly every number is; for any other, a number of the rules' own whose
// top half-byte (0xF) no key has.
class FlagRules {
 public:
  class Counter {
   public:
    explicit Counter(FlagRules& rules);

    void Add(const FlagCall& call);
    // The same for a calling number known by the high word of its short key
    // and a start known as its day's first second and the second of the
    // day; the called number is decoded from its record's digits only when
    // a rule asks for it.
    void AddShort(std::uint64_t calling_high, std::span<const std::uint8_t, 10> called_digits,
                  std::int64_t day_start, std::int32_t second_of_day, std::uint32_t duration_s,
                  std::uint32_t units, std::uint32_t file_index);

   private:
    friend class FlagRules;

    // Counts what needs no called number; true when a rule needs it too.
    // Inlined into its callers, so that the call's fields, just stored
    // apart, are not read back from memory as one.
    [[gnu::always_inline]] inline bool Count(std::uint64_t line, const LineCall& call,
                                             std::int32_t second_of_day);
    void CountWithCalled(std::uint64_t line, const LineCall& call, std::int32_t second_of_day,
                         std::string_view called);
    // Whether a call started at this second of its day falls in the night
    // window.
    bool AtNight(std::int32_t second_of_day) const {
      std::int32_t into_night = second_of_day - night_start_s_;
      if (into_night < 0) into_night += 86400;
      return into_night < night_length_s_;
    }

    FlagRules& rules_;
    // The options the counting of each call reads, at hand.
    std::int32_t night_start_s_;
    std::int32_t night_length_s_;
    bool night_crosses_;
    std::uint32_t long_call_s_;
    bool hot_;
    CallLog log_;
    PeriodTable nights_;
    PeriodTable hot_calls_;
    std::vector<LoggedCall> long_calls_;
    std::int64_t earliest_ = std::numeric_limits<std::int64_t>::max();
    std::int64_t latest_ = std::numeric_limits<std::int64_t>::min();
  };

  explicit FlagRules(FlagOptions options);
  ~FlagRules();

  const FlagOptions& options() const { return options_; }

  // One for each thread that adds calls, before it adds any; safe on any
  // thread. The counter lives as long as the rules.
  Counter& NewCounter();

  // Once no counter adds any more: judges every call. With a history,
  // above_baseline takes the days before the run's earliest call from it,
  // and the run's own calls from that day on. Judges once.
  // The team, when given, does the work; else one of the rules' own.
  [[nodiscard]] Status Judge(LineHistory* history, FlagFindings* out, WorkTeam* team = nullptr);

 private:
  struct PartFindings;
  struct PartScratch;
  struct WaitingLine;
  // The days of the run's calls, and the first that looks back past them
  // without a history.
  struct RunDays {
    std::int32_t first = 0;
    std::int64_t span = 0;
    std::int32_t history_end = 0;
  };

  std::uint64_t LineOf(std::string_view number);
  std::string NumberOf(std::uint64_t line) const;
  bool Exempt(std::uint64_t line) const;

  // Each part on a thread of the team.
  void JudgeParts(const RunDays& days, WorkTeam& team, std::vector<PartFindings>& parts) const;
  void GroupByLine(std::size_t part, const RunDays& days, PartScratch& scratch) const;
  // Puts each line of a bucket's calls in one stretch, its calls in the
  // order they came.
  static void GroupLines(std::span<LoggedCall> calls, PartScratch& scratch);
  void JudgePart(std::size_t part, const RunDays& days, PartScratch& scratch,
                 PartFindings& found) const;
  void AddPeriodFindings(FlagRule rule, const PeriodTable& table, std::vector<Finding>& out) const;
  Finding LongCallFinding(const LoggedCall& call) const;
  Status JudgeWithHistory(LineHistory& history, std::int32_t earliest_day,
                          std::vector<WaitingLine>& waiting, std::vector<Finding>& out) const;

  FlagOptions options_;
  std::optional<PrefixSet> hot_prefixes_;
  std::vector<std::uint64_t> exempt_lines_;  // sorted

  std::mutex counters_mutex_;
  std::vector<std::unique_ptr<Counter>> counters_;

  // The numbers that are no short key, by their line's low bits.
  mutable std::mutex others_mutex_;
  std::unordered_map<std::string, std::uint64_t> other_lines_;
  std::vector<std::string> other_numbers_;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_FLAG_RULES_H_
