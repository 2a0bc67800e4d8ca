// Renders the trunk figures for the report's page, in the page's own forms:
// dates as the records give them, Erlangs with 3 decimals.
#include "report/trunks/trunk_section.h"

#include <algorithm>
#include <vector>

#include "report/call_time.h"
#include "report/html_text.h"
#include "report/svg_chart.h"

namespace varnel {
namespace {

// The groups of most busy-hour traffic that get a line of the table; the
// trunks CSV lists every one.
constexpr std::size_t kListedGroups = 50;

// The name holds only "og" or "ic", a space and digits, as in "og 12", so it goes into the HTML
// without escaping.
std::string GroupName(TrunkGroup group) {
  return std::string(DirectionName(group.direction)) + " " + std::to_string(group.id);
}

// The hour ends four quarters after its start: quarter 37 gives 09:15 to 10:15. The three bytes
// between are the en dash in UTF-8.
std::string BusyHourSpan(int quarter) {
  return QuarterText(quarter) + "\xE2\x80\x93" + QuarterText(quarter + 4);
}

void AppendNote(const TrunkFigures& figures, std::string& out) {
  out +=
      "<p class=\"note\">The busy hour of a group is the hour, starting on a quarter hour "
      "from 00:00 to 23:00, of the most traffic on average over " +
      CoveredDaysText(figures.days) +
      ", those without calls too: its call seconds / 3600 / days. Peak: the most calls in "
      "progress at one instant, and when it was first reached. Circuits for 1 %: the fewest "
      "with which Erlang B of the busy-hour traffic is at most 1 %.</p>\n";
}

// Goes over the groups in the order of the figures, not by traffic, and over all of them, so a
// group that the table leaves out still gets its warning.
void AppendWarnings(const TrunkFigures& figures, std::string& out) {
  for (const TrunkRow& row : figures.rows) {
    // True only when the row has installed circuits, which the dereference below relies on. A peak
    // equal to the circuits is enough: 30 calls on 30 circuits warn.
    if (!row.ReachedInstalled()) continue;
    out += "<p class=\"warning\">" + GroupName(row.group) + ": " + std::to_string(row.peak_calls) +
           " calls were in progress at " + MomentText(row.peak_at) + ", all " +
           std::to_string(row.installed->circuits) +
           " installed circuits; calls were likely refused.</p>\n";
  }
  // These groups have no row, so the loop above cannot meet them.
  for (const TrunkGroup& group : figures.listed_without_calls) {
    out += "<p class=\"warning\">" + GroupName(group) +
           ": listed with installed circuits, but no call used it.</p>\n";
  }
}

void AppendChart(const TrunkRow& row, const QuarterSeconds& quarters, std::uint32_t days,
                 std::string& out) {
  const std::string name = GroupName(row.group);
  const std::string busy = BusyHourSpan(row.busy_quarter);
  const std::string erlangs = ErlangsText(row.busy_seconds, days) + " E";
  out += "<h3>" + name + ": busy hour " + busy + ", " + erlangs + "</h3>\n";
  std::vector<ChartBar> bars;
  for (int q = 0; q < kQuartersPerDay; ++q) {
    // A quarter hour has 900 seconds: 27000 call seconds over 2 days are 27000 / 900 / 2 = 15
    // Erlangs. With no days covered the mean is 0 instead of a division by zero.
    const double mean =
        days == 0 ? 0 : static_cast<double>(quarters[q]) / 900.0 / static_cast<double>(days);
    // Marks the four quarters of the busy hour, so a start at 37 marks 37 to 40. The latest start,
    // 92, ends on the day's last bar, 95.
    const bool in_busy_hour = q >= row.busy_quarter && q < row.busy_quarter + 4;
    bars.push_back({QuarterText(q), mean, Fixed(mean, 3) + " E", in_busy_hour});
  }
  AppendQuarterHourChart(bars, name + ": mean traffic in Erlangs per quarter hour of the day",
                         "Busy hour", out);
}

// The pointers lead into the rows of the figures, which must stay in place while the table is
// written.
void AppendTable(const std::vector<const TrunkRow*>& busiest, std::uint32_t days,
                 std::string& out) {
  out +=
      "<div class=\"wide\"><table class=\"trunks\">\n<tr><th>Group</th><th>Calls</th><th>Duration "
      "s</th><th>Busy hour</th>"
      "<th>Erlangs</th><th>Peak calls</th><th class=\"text\">Peak at</th>"
      "<th>Circuits for 1 %</th><th>Installed</th><th>Blocking %</th>"
      "<th>Occupancy %</th></tr>\n";
  for (std::size_t i = 0; i < busiest.size() && i < kListedGroups; ++i) {
    const TrunkRow& row = *busiest[i];
    out += row.ReachedInstalled() ? "<tr class=\"marked\">" : "<tr>";
    // A peak of 0 leaves its time cell empty, since peak_at then names no moment and its default
    // of 0 would read as a date in 1970.
    out += "<td>" + GroupName(row.group) + "</td><td>" + std::to_string(row.calls) + "</td><td>" +
           std::to_string(row.duration_s) + "</td><td>" + BusyHourSpan(row.busy_quarter) +
           "</td><td>" + ErlangsText(row.busy_seconds, days) + "</td><td>" +
           std::to_string(row.peak_calls) + "</td><td class=\"text\">" +
           (row.peak_calls > 0 ? MomentText(row.peak_at) : "") + "</td><td>" +
           std::to_string(row.circuits_1pct) + "</td>";
    // Blocking and occupancy are kept as fractions and shown as percentages: 0.0125 becomes 1.25.
    // Without installed circuits three empty cells keep the columns aligned.
    if (row.installed) {
      out += "<td>" + std::to_string(row.installed->circuits) + "</td><td>" +
             Fixed(100 * row.installed->blocking, 2) + "</td><td>" +
             Fixed(100 * row.installed->occupancy, 1) + "</td>";
    } else {
      out += "<td></td><td></td><td></td>";
    }
    out += "</tr>\n";
  }
  out += "</table></div>\n";
  // The test keeps the unsigned subtraction above zero: 53 groups give "3 more groups", exactly 50
  // give no note.
  if (busiest.size() > kListedGroups) {
    out += "<p class=\"note\">" + std::to_string(busiest.size() - kListedGroups) +
           " more groups, of less busy-hour traffic, are left out here; the trunks CSV lists every "
           "group.</p>\n";
  }
}

}  // namespace

void AppendTrunkFigures(const TrunkFigures& figures, std::string& out) {
  out += "<h3>Busy hour, peak and circuits</h3>\n";
  AppendNote(figures, out);
  AppendWarnings(figures, out);
  // Comes after the warnings, so that listed groups without calls are still named when there is no
  // row at all.
  if (figures.rows.empty()) {
    out += "<p class=\"note\">No call with a trunk group and a valid date and time.</p>\n";
    return;
  }
  AppendTable(BusiestFirst(figures.rows), figures.days.count, out);
  // The index counts in the order of figures.rows, not in the table's busiest-first order.
  for (const ChartedGroup& charted : figures.charted) {
    AppendChart(figures.rows[charted.row], charted.quarter_seconds, figures.days.count, out);
  }
}

}  // namespace varnel
