// The figures of the page worked out from the merged totals: rankings, the
// busy hour, the days covered and the means over them.
#include "report/report_figures.h"

#include <algorithm>

#include "report/call_time.h"

namespace varnel {
namespace {

// Copies each group's totals into a row and orders the rows by call seconds, then calls, then id.
std::vector<GroupRow> RankGroups(const GroupTotals& groups) {
  std::vector<GroupRow> rows;
  rows.reserve(groups.size());
  groups.ForEach([&](const GroupKey& key, const CallTotals& totals) {
    rows.push_back({key.id(), totals});
  });
  std::sort(rows.begin(), rows.end(), [](const GroupRow& a, const GroupRow& b) {
    if (a.totals.duration_s != b.totals.duration_s)
      return a.totals.duration_s > b.totals.duration_s;
    if (a.totals.calls != b.totals.calls) return a.totals.calls > b.totals.calls;
    // The id settles full ties, so the order does not depend on how the table is walked; std::sort
    // alone would leave equal rows in no fixed order.
    return a.id < b.id;
  });
  return rows;
}

// Keeps the order Ranked gives; nothing is sorted again here.
std::vector<RankedNumber> TopNumbers(const NumberTotals& numbers) {
  std::vector<RankedNumber> top;
  for (const NumberRow& row : numbers.Ranked(ReportFigures::kTopNumbers)) {
    top.push_back({row.Number(), row.totals});
  }
  return top;
}

}  // namespace

// Only reads the counts, so they must be complete before the call; the log's vectors are moved
// into the result.
ReportFigures MakeFigures(const RunCounts& counts, RunLog log) {
  const TrafficTotals& totals = counts.totals;
  ReportFigures figures;
  figures.files = std::move(log.files);
  figures.sections = std::move(log.sections);
  figures.notes = std::move(log.notes);
  // Paired by position, so the log must still hold the sections of all exchanges: FiguresOf drops
  // the others' afterwards, as dropping them first would shift totals onto the wrong rows. A
  // section without counted totals keeps empty ones.
  for (std::size_t i = 0; i < figures.sections.size() && i < totals.sections().size(); ++i) {
    figures.sections[i].totals = totals.sections()[i];
  }
  figures.all = totals.all();
  figures.invalid_count = totals.invalid_count();
  figures.invalid = totals.ListedInvalid();
  figures.first_start = totals.first_start();
  figures.last_start = totals.last_start();

  figures.days = DaysCovered(figures.first_start, figures.last_start);
  for (const auto& [day, traffic] : totals.days()) {
    for (int hour = 0; hour < 24; ++hour) {
      const std::uint64_t seconds = traffic.seconds[static_cast<std::size_t>(hour)];
      // Strictly greater, so on a tie the hour met first stays.
      if (seconds > 0 &&
          (!figures.busiest_dated_hour || seconds > figures.busiest_dated_hour->seconds)) {
        figures.busiest_dated_hour = DatedHour{day, hour, seconds};
      }
    }
  }
  std::uint64_t busiest = 0;
  for (std::size_t hour = 0; hour < 24; ++hour) {
    HourRow& row = figures.hours[hour];
    row.calls = totals.hour_calls()[hour];
    row.seconds = totals.hour_seconds()[hour];
    if (figures.days.count > 0) {
      // 36000 call seconds over 5 days give 36000 / 3600 / 5 = 2 erlangs; with no days covered the
      // mean stays 0.
      row.erlangs = static_cast<double>(row.seconds) / 3600.0 / figures.days.count;
    }
    // Starting from 0 leaves busy_hour unset without traffic; on a tie the earlier hour wins.
    if (row.seconds > busiest) {
      busiest = row.seconds;
      figures.busy_hour = static_cast<int>(hour);
    }
  }
  figures.peak = counts.concurrent.Peak();
  figures.outgoing = RankGroups(totals.outgoing());
  figures.incoming = RankGroups(totals.incoming());
  figures.top_calling = TopNumbers(counts.calling);
  figures.top_called = TopNumbers(counts.called);
  return figures;
}

}  // namespace varnel
