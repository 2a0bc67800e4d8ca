// ReportFigures, everything the page shows of a run, worked out once the
// counting is over.
#ifndef VARNEL_REPORT_REPORT_FIGURES_H_
#define VARNEL_REPORT_REPORT_FIGURES_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/call_time.h"
#include "report/concurrent_calls.h"
#include "report/flags/finding.h"
#include "report/traffic_totals.h"
#include "report/trunks/trunk_figures.h"

namespace varnel {

struct SectionRow {
  std::string tag;
  std::string date;
  CallTotals totals;
};

struct GroupRow {
  std::uint32_t id = 0;  // 0 for the records without a trunk group
  CallTotals totals;
};

struct RankedNumber {
  std::string number;
  CallTotals totals;
};

struct HourRow {
  std::uint64_t calls = 0;    // started in this clock hour, over all days
  std::uint64_t seconds = 0;  // call seconds in this clock hour, over all days
  double erlangs = 0;         // the mean traffic over the days covered
};

struct DatedHour {
  std::int32_t day = 0;
  int hour = 0;
  std::uint64_t seconds = 0;
};

// A label and a value the page shows as they stand: the options of the run.
using ReportNote = std::pair<std::string, std::string>;

// What the report shows, worked out from the run's merged totals.
struct ReportFigures {
  static constexpr std::size_t kTopNumbers = 20;

  const FlagFindings* flags = nullptr;  // when the rules ran
  std::vector<std::string> files;
  std::vector<SectionRow> sections;
  std::vector<ReportNote> notes;
  CallTotals all;
  std::uint64_t invalid_count = 0;
  std::vector<InvalidRecord> invalid;  // the first of them
  std::optional<std::int64_t> first_start;
  std::optional<std::int64_t> last_start;
  // The mean traffic of a clock hour is its call seconds / 3600 / the days
  // covered.
  CoveredDays days;
  std::array<HourRow, 24> hours{};
  std::optional<int> busy_hour;  // the clock hour of most traffic, when there is any
  std::optional<DatedHour> busiest_dated_hour;
  ConcurrencyPeak peak;
  std::vector<GroupRow> outgoing;  // most call seconds first
  std::vector<GroupRow> incoming;
  std::vector<RankedNumber> top_calling;
  std::vector<RankedNumber> top_called;
  std::optional<TrunkFigures> trunks;  // when the run worked them out
};

// What a consumer learns of the run besides the records.
struct RunLog {
  std::vector<std::string> files;
  std::vector<SectionRow> sections;  // totals still empty
  std::vector<ReportNote> notes;
};

// The counts of a run, merged.
struct RunCounts {
  const TrafficTotals& totals;
  const NumberTotals& calling;
  const NumberTotals& called;
  const ConcurrentCalls& concurrent;
};

ReportFigures MakeFigures(const RunCounts& counts, RunLog log);

}  // namespace varnel

#endif  // VARNEL_REPORT_REPORT_FIGURES_H_
