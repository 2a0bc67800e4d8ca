// The report's page: its style, its sections in order, and their tables and
// charts, made from the run's figures.
#include "report/html_report.h"

#include <cstdio>
#include <span>
#include <string>
#include <utility>

#include "report/call_time.h"
#include "report/flags/flags_html.h"
#include "report/html_text.h"
#include "report/svg_chart.h"
#include "report/trunks/trunk_section.h"

namespace varnel {
namespace {

// The trunk groups a table lists one by one; the rest share a line.
constexpr std::size_t kListedGroups = 50;
// The groups a chart draws as bars, the first of those the table lists. Groups beyond it get no
// bar and no bar for their sum.
constexpr std::size_t kChartedGroups = 15;

// Written into the page's head as it stands, without escaping. The class names are those the code
// below writes, so a class renamed here must be renamed there too. The print rules drop the
// backgrounds of marked rows and underline them instead, so that the busy hour still stands out on
// paper.
constexpr std::string_view kStyle = R"(
:root { --ink: #1d2430; --muted: #5b6675; --line: #d7dce3; --bar: #4a78b5; --mark: #d0652a; }
* { box-sizing: border-box; }
body { margin: 0; font: 15px/1.45 system-ui, "Segoe UI", "DejaVu Sans", sans-serif; color: var(--ink); background: #f4f6f9; }
main { max-width: 1120px; margin: 0 auto; padding: 24px 28px 40px; background: #fff; }
h1 { font-size: 26px; margin: 0 0 4px; }
h2 { font-size: 19px; margin: 32px 0 10px; padding-bottom: 4px; border-bottom: 2px solid var(--line); }
h3 { font-size: 15px; margin: 18px 0 6px; }
p.meta, p.note { color: var(--muted); margin: 2px 0; }
.cards { display: grid; grid-template-columns: repeat(auto-fill, minmax(200px, 1fr)); gap: 10px; margin-top: 16px; }
.card { border: 1px solid var(--line); border-radius: 6px; padding: 8px 12px; }
.card .label { color: var(--muted); font-size: 13px; }
.card .value { font-size: 19px; font-weight: 600; font-variant-numeric: tabular-nums; overflow-wrap: anywhere; }
.card.accent { border-color: var(--mark); }
.empty { font-size: 18px; padding: 16px; border: 2px dashed var(--line); border-radius: 6px; }
svg.chart { width: 100%; height: auto; display: block; margin: 6px 0 10px; }
svg .bar { fill: var(--bar); }
svg .bar.marked { fill: var(--mark); }
svg .grid { stroke: var(--line); stroke-width: 1; }
svg text { font-family: system-ui, "Segoe UI", "DejaVu Sans", sans-serif; fill: var(--ink); }
svg .tick { font-size: 12px; fill: var(--muted); }
svg .tick.strong { fill: var(--ink); font-weight: 600; }
svg .label { font-size: 13px; }
svg .mark { font-size: 13px; font-weight: 700; fill: var(--mark); }
table { border-collapse: collapse; width: 100%; font-variant-numeric: tabular-nums; margin: 4px 0 12px; }
th, td { padding: 3px 8px; border-bottom: 1px solid var(--line); text-align: right; }
th { background: #eef1f5; font-weight: 600; }
th:first-child, td:first-child, th.text { text-align: left; }
td.text { text-align: left; overflow-wrap: anywhere; }
tr.marked td { background: #fbe9df; font-weight: 600; }
.pair { display: grid; grid-template-columns: 1fr 1fr; gap: 0 24px; }
@media (max-width: 800px) { .pair { grid-template-columns: 1fr; } }
@media print {
  body { background: #fff; font-size: 10pt; }
  main { max-width: none; padding: 0; }
  h2 { break-after: avoid; }
  section, svg.chart, tr, .card { break-inside: avoid; }
  th { background: none; }
  tr.marked td { background: none; text-decoration: underline; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
}
)";

std::string Count(std::uint64_t value) { return std::to_string(value); }

std::string Records(std::uint64_t count) {
  return Count(count) + (count == 1 ? " record" : " records");
}

std::string Seconds(std::uint64_t seconds) {
  return Count(seconds) + " s (" + DurationText(seconds) + ")";
}

// Two digits for every hour, "07:00" as well as "17:00": the charts cut their labels from the
// first two characters.
std::string HourName(int hour) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:00", hour);
  return text;
}

// The three escaped bytes are an en dash in UTF-8, the charset the page declares. The last hour of
// the day ends at 24:00, not 00:00: 23 gives "23:00" to "24:00".
std::string HourSpan(int hour) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:00\xE2\x80\x93%02d:00", hour, hour + 1);
  return text;
}

// Id 0 stands for calls without a trunk group. The result holds letters or digits only, so it can
// go into the page without escaping.
std::string GroupName(std::uint32_t id) { return id == 0 ? "none" : std::to_string(id); }

// Builds the page by appending to one string, so the order of the calls is the order on the page.
// Each part closes the tags it opens, except Head, whose tags Foot closes. The page keeps a
// reference to the figures, which must outlive it.
class Page {
 public:
  explicit Page(const ReportFigures& figures) : f_(figures) {}

  std::string Render() {
    // The trunk style goes into the head, before the trunk figures themselves are reached, so
    // whether they exist must be known here.
    Head(f_.trunks.has_value());
    Sources();
    // No flags section at all when the run has no flags to show; a null pointer tells so.
    if (f_.flags != nullptr) out_ += RenderFlagsSection(*f_.flags);
    Headline();
    Body();
    return Foot();
  }

  // The figures of several exchanges: the run's files once, each exchange's
  // headline figures side by side, then each exchange's flags and sections
  // under its name.
  static std::string RenderExchanges(std::span<const ExchangeFigures> exchanges) {
    // The list must hold at least one exchange. The files and notes at the top of the page are
    // taken from the first one's figures.
    Page page(*exchanges.front().figures);
    bool trunks = false;
    // The head is written once for all exchanges, so the trunk style is needed as soon as one of
    // them has trunk figures.
    for (const ExchangeFigures& exchange : exchanges)
      trunks |= exchange.figures->trunks.has_value();
    page.Head(trunks);
    page.Sources();
    page.SideBySide(exchanges);
    for (const ExchangeFigures& exchange : exchanges) {
      // A part renders into a string of its own, without Head, Sources or Foot, so that the whole
      // stays one HTML document. It has no Headline either: the table side by side has given those
      // figures.
      Page part(*exchange.figures, ExchangeName(exchange.exchange));
      if (part.f_.flags != nullptr) part.out_ += RenderFlagsSection(*part.f_.flags, part.exchange_);
      part.Body();
      page.out_ += part.out_;
    }
    return page.Foot();
  }

 private:
  Page(const ReportFigures& figures, std::string exchange)
      : f_(figures), exchange_(std::move(exchange)) {}

  // A nameless exchange gets a text of its own, so that in a report of several the name is never
  // empty. ExchangeLead relies on this: an empty name means a run of one exchange.
  static std::string ExchangeName(std::string_view name) {
    return name.empty() ? "(no exchange)" : std::string(name);
  }

  void Head(bool trunks) {
    out_ +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Varnel traffic report</title>\n<style>";
    out_ += kStyle;
    if (trunks) out_ += kTrunkFiguresStyle;
    out_ += "</style>\n</head>\n<body>\n<main>\n<h1>Traffic report</h1>\n";
  }

  // Without calls one sentence takes the place of the charts and tables. Sections and Invalid are
  // still asked, since day sections can be there without a call; each writes nothing when it has
  // nothing to list.
  void Body() {
    if (f_.all.calls == 0) {
      out_ += "<p class=\"empty\">";
      ExchangeLead();
      out_ += "No call records: the run found none to report.</p>\n";
    } else {
      Hours();
      Groups();
      Numbers();
    }
    Sections();
    Invalid();
  }

  // Moves the text out, so it must be the last call on a page.
  std::string Foot() {
    out_ += "</main>\n</body>\n</html>\n";
    return std::move(out_);
  }

  // "NAME: " before a heading or a note, in a report of several exchanges.
  void ExchangeLead() {
    if (exchange_.empty()) return;
    Text(exchange_);
    out_ += ": ";
  }

  // Opens a section under its heading, which names the exchange in a report
  // of several.
  void OpenSection(std::string_view title) {
    out_ += "<section>\n<h2>";
    ExchangeLead();
    // The title goes in unescaped, unlike the exchange's name before it, so callers must pass text
    // without HTML's special characters.
    out_ += title;
    out_ += "</h2>\n";
  }

  // A row of the table of exchanges side by side: a figure of each.
  template <typename F>
  void SideBySideRow(std::string_view label, std::span<const ExchangeFigures> exchanges,
                     F&& figure) {
    // `figure` takes one exchange's figures and returns plain text, which is escaped here. The
    // cells follow the order of `exchanges`, as the heading row does, so that each column stays
    // with one exchange.
    out_ += "<tr><td class=\"text\">";
    Text(label);
    out_ += "</td>";
    for (const ExchangeFigures& exchange : exchanges) {
      out_ += "<td>";
      Text(figure(*exchange.figures));
      out_ += "</td>";
    }
    out_ += "</tr>\n";
  }

  void SideBySide(std::span<const ExchangeFigures> exchanges) {
    out_ += "<section>\n<h2>Exchanges</h2>\n<table>\n<tr><th></th>";
    for (const ExchangeFigures& exchange : exchanges) {
      out_ += "<th>";
      Text(ExchangeName(exchange.exchange));
      out_ += "</th>";
    }
    out_ += "</tr>\n";
    using F = const ReportFigures&;
    SideBySideRow("Sections", exchanges, [](F f) { return Count(f.sections.size()); });
    SideBySideRow("Records", exchanges, [](F f) { return Count(f.all.calls); });
    SideBySideRow("Total duration", exchanges, [](F f) { return Seconds(f.all.duration_s); });
    SideBySideRow("Total units", exchanges, [](F f) { return Count(f.all.units); });
    SideBySideRow("First call", exchanges,
                  [](F f) { return f.first_start ? MomentText(*f.first_start) : "none"; });
    SideBySideRow("Last call", exchanges,
                  [](F f) { return f.last_start ? MomentText(*f.last_start) : "none"; });
    SideBySideRow("Invalid date or time", exchanges, [](F f) { return Records(f.invalid_count); });
    // The hour's traffic is looked up only when there is a busy hour, which serves as the index
    // into the hours.
    SideBySideRow("Busy hour", exchanges, [](F f) {
      // An explicit string, since the returns of a lambda without a declared return type must all
      // have the same type.
      if (!f.busy_hour) return std::string("none");
      return HourSpan(*f.busy_hour) + ", " +
             Fixed(f.hours[static_cast<std::size_t>(*f.busy_hour)].erlangs, 3) + " E";
    });
    SideBySideRow("Peak concurrent calls", exchanges, [](F f) {
      return f.peak.calls == 0 ? std::string("none")
                               : Count(f.peak.calls) + " at " + MomentText(f.peak.at);
    });
    out_ += "</table>\n</section>\n";
  }

 private:
  // Text that comes from outside, such as file names, tags and numbers, must pass through here: it
  // could hold characters that HTML reads as markup. Counts and fixed texts are appended directly.
  void Text(std::string_view text) { AppendEscaped(text, out_); }

  void Sources() {
    out_ += "<p class=\"meta\">";
    out_ += f_.files.size() == 1 ? "Input file: " : "Input files: ";
    for (std::size_t i = 0; i < f_.files.size(); ++i) {
      if (i > 0) out_ += ", ";
      Text(f_.files[i]);
    }
    out_ += "</p>\n";
    // The notes are pairs of label and text, each a paragraph of its own, in the order the figures
    // hold them.
    for (const auto& [label, value] : f_.notes) {
      out_ += "<p class=\"meta\">";
      Text(label);
      out_ += ": ";
      Text(value);
      out_ += "</p>\n";
    }
  }

  // Escapes both the label and the value, so callers pass plain text. The accent gives the card a
  // border in the colour that also marks the busy hour.
  void Card(std::string_view label, std::string_view value, bool accent = false) {
    out_ += accent ? "<div class=\"card accent\">" : "<div class=\"card\">";
    out_ += "<div class=\"label\">";
    Text(label);
    out_ += "</div><div class=\"value\">";
    Text(value);
    out_ += "</div></div>\n";
  }

  void Headline() {
    out_ += "<section>\n<div class=\"cards\">\n";
    Card("Files", Count(f_.files.size()));
    Card("Sections", Count(f_.sections.size()));
    Card("Records", Count(f_.all.calls));
    Card("Total duration", Seconds(f_.all.duration_s));
    Card("Total units", Count(f_.all.units));
    // The division is made only when there are calls. 300 seconds in 7 calls are 42.857, shown
    // with one decimal.
    Card(
        "Average duration",
        f_.all.calls == 0
            ? "none"
            : Fixed(static_cast<double>(f_.all.duration_s) / static_cast<double>(f_.all.calls), 1) +
                  " s");
    Card("First call", f_.first_start ? MomentText(*f_.first_start) : "none");
    Card("Last call", f_.last_start ? MomentText(*f_.last_start) : "none");
    // This card is there even at "0 records", and stands out only when the count is above zero.
    Card("Invalid date or time", Records(f_.invalid_count), f_.invalid_count > 0);
    if (f_.busy_hour) {
      Card("Busy hour",
           HourSpan(*f_.busy_hour) + ", " +
               Fixed(f_.hours[static_cast<std::size_t>(*f_.busy_hour)].erlangs, 3) + " E",
           true);
    }
    // The seconds are those of one clock hour on one date, so they are divided by 3600 but not by
    // the days: 5400 call seconds give 1.5 Erlangs. The busy hour above is a mean over the days
    // instead.
    if (const auto& dated = f_.busiest_dated_hour) {
      Card("Busiest single hour", DateText(dated->day) + " " + HourSpan(dated->hour) + ", " +
                                      Fixed(static_cast<double>(dated->seconds) / 3600.0, 3) +
                                      " E");
    }
    // Without calls in progress there is no peak, and its moment would mean nothing, so the card
    // is left out.
    if (f_.peak.calls > 0) {
      Card("Peak concurrent calls", Count(f_.peak.calls) + " at " + MomentText(f_.peak.at), true);
    }
    out_ += "</div>\n</section>\n";
  }

  void Hours() {
    OpenSection("Traffic per hour of the day");
    out_ +=
        "<p class=\"note\">Traffic is the mean "
        "over " +
        CoveredDaysText(f_.days) +
        ", those without calls too: call seconds in the clock hour / 3600 / days. A call's "
        "seconds count in every hour it spans; records with an invalid date or time are left out.";
    if (f_.busy_hour) out_ += " The busy hour is " + HourSpan(*f_.busy_hour) + ".";
    out_ += "</p>\n";
    // Both charts and the table below are filled from the same 24 rows. Hours without calls are
    // kept, so that the place of a bar is its hour.
    std::vector<ChartBar> erlangs;
    std::vector<ChartBar> calls;
    for (int hour = 0; hour < 24; ++hour) {
      const HourRow& row = f_.hours[static_cast<std::size_t>(hour)];
      // An optional without a value is equal to no hour, so without a busy hour no bar is marked.
      // The table below compares in the same way.
      const bool busy = f_.busy_hour == hour;
      // The label is the hour alone, "07" out of "07:00", to keep 24 of them narrow.
      erlangs.push_back(
          {HourName(hour).substr(0, 2), row.erlangs, Fixed(row.erlangs, 3) + " E", busy});
      calls.push_back({HourName(hour).substr(0, 2), static_cast<double>(row.calls),
                       Count(row.calls) + " calls", busy});
    }
    out_ += "<h3>Traffic in Erlangs, mean per day</h3>\n";
    AppendColumnChart(erlangs, "Traffic in Erlangs per hour of the day", "Busy hour", out_);
    out_ += "<h3>Calls started, all days</h3>\n";
    AppendColumnChart(calls, "Calls started per hour of the day", "Busy hour", out_);
    out_ +=
        "<table>\n<tr><th>Hour</th><th>Calls started</th><th>Call "
        "seconds</th><th>Erlangs</th></tr>\n";
    for (int hour = 0; hour < 24; ++hour) {
      const HourRow& row = f_.hours[static_cast<std::size_t>(hour)];
      out_ += f_.busy_hour == hour ? "<tr class=\"marked\">" : "<tr>";
      out_ += "<td>" + HourSpan(hour) + (f_.busy_hour == hour ? " busy hour" : "") + "</td><td>" +
              Count(row.calls) + "</td><td>" + Count(row.seconds) + "</td><td>" +
              Fixed(row.erlangs, 3) + "</td></tr>\n";
    }
    out_ += "</table>\n</section>\n";
  }

  // A day has 86400 seconds, so 172800 call seconds over 2 days are 172800 / 86400 / 2 = 1 Erlang.
  // Without days covered the result is 0, which keeps the division from a zero divisor.
  double PeriodErlangs(const CallTotals& totals) const {
    if (f_.days.count == 0) return 0;
    return static_cast<double>(totals.duration_s) / 86400.0 / f_.days.count;
  }

  // Takes the groups in the order given and does not sort them, so that order decides which get a
  // bar and a row. Of 53 groups, the first 15 are charted, the first 50 listed, and the last row
  // sums the other 3.
  void GroupTable(std::string_view title, const std::vector<GroupRow>& groups) {
    out_ += "<div>\n<h3>";
    Text(title);
    out_ += "</h3>\n";
    std::vector<ChartBar> bars;
    for (std::size_t i = 0; i < groups.size() && i < kChartedGroups; ++i) {
      bars.push_back({GroupName(groups[i].id), static_cast<double>(groups[i].totals.duration_s),
                      Count(groups[i].totals.duration_s) + " s"});
    }
    AppendBarList(bars, std::string(title) + ": call seconds per trunk group", out_);
    out_ +=
        "<table>\n<tr><th>Group</th><th>Calls</th><th>Duration "
        "s</th><th>Units</th><th>Erlangs</th></tr>\n";
    CallTotals rest;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (i >= kListedGroups) {
        // Summed rather than dropped, so that the rows of the table still add up to the total of
        // all groups.
        rest.Add(groups[i].totals);
        continue;
      }
      GroupRowHtml(GroupName(groups[i].id), groups[i].totals);
    }
    // The same limit as in the loop: exactly 50 groups are all listed and need no row for the
    // rest.
    if (groups.size() > kListedGroups) {
      GroupRowHtml(Count(groups.size() - kListedGroups) + " more groups", rest);
    }
    out_ += "</table>\n</div>\n";
  }

  // The name goes in unescaped: it is a GroupName or the text that counts the remaining groups,
  // neither of which holds markup.
  void GroupRowHtml(const std::string& name, const CallTotals& totals) {
    out_ += "<tr><td>" + name + "</td><td>" + Count(totals.calls) + "</td><td>" +
            Count(totals.duration_s) + "</td><td>" + Count(totals.units) + "</td><td>" +
            Fixed(PeriodErlangs(totals), 3) + "</td></tr>\n";
  }

  void Groups() {
    OpenSection("Trunk groups");
    out_ +=
        "<p class=\"note\">Erlangs: the group's call seconds "
        "/ 86400 / days, its mean traffic over the days covered.</p>\n<div class=\"pair\">\n";
    GroupTable("Outgoing trunk groups", f_.outgoing);
    GroupTable("Incoming trunk groups", f_.incoming);
    out_ += "</div>\n";
    // Placed inside the section, after the pair of tables is closed, so that it takes the full
    // width. Its style is in the head because Head was told of these figures.
    if (f_.trunks) AppendTrunkFigures(*f_.trunks, out_);
    out_ += "</section>\n";
  }

  // Shows every row it is given, as a bar and in the table; the cut to the top numbers is not made
  // here. An empty number appears as "(none)", so that neither a bar nor a row lacks its label.
  void NumberTable(std::string_view title, const std::vector<RankedNumber>& numbers) {
    out_ += "<div>\n<h3>";
    Text(title);
    out_ += "</h3>\n";
    std::vector<ChartBar> bars;
    for (const RankedNumber& row : numbers) {
      bars.push_back({row.number.empty() ? "(none)" : row.number,
                      static_cast<double>(row.totals.units), Count(row.totals.units) + " units"});
    }
    AppendBarList(bars, std::string(title) + " by units", out_);
    out_ += "<table>\n<tr><th>Number</th><th>Calls</th><th>Duration s</th><th>Units</th></tr>\n";
    for (const RankedNumber& row : numbers) {
      out_ += "<tr><td class=\"text\">";
      Text(row.number.empty() ? "(none)" : row.number);
      out_ += "</td><td>" + Count(row.totals.calls) + "</td><td>" + Count(row.totals.duration_s) +
              "</td><td>" + Count(row.totals.units) + "</td></tr>\n";
    }
    out_ += "</table>\n</div>\n";
  }

  void Numbers() {
    OpenSection("Top numbers by units");
    out_ += "<div class=\"pair\">\n";
    // The heading names the limit, not the rows found: a run with fewer numbers than that has a
    // shorter table under the same title.
    NumberTable("Top " + Count(ReportFigures::kTopNumbers) + " calling numbers", f_.top_calling);
    NumberTable("Top " + Count(ReportFigures::kTopNumbers) + " called numbers", f_.top_called);
    out_ += "</div>\n</section>\n";
  }

  void Sections() {
    // Returns before the heading is opened, so that no empty section is left on the page.
    if (f_.sections.empty()) return;
    OpenSection("Day sections");
    out_ +=
        "<table>\n<tr><th>Tag</th><th class=\"text\">Date</th>"
        "<th>Records</th><th>Duration s</th><th>Units</th></tr>\n";
    for (const SectionRow& row : f_.sections) {
      out_ += "<tr><td class=\"text\">";
      Text(row.tag);
      out_ += "</td><td class=\"text\">";
      Text(row.date);
      out_ += "</td><td>" + Count(row.totals.calls) + "</td><td>" + Count(row.totals.duration_s) +
              "</td><td>" + Count(row.totals.units) + "</td></tr>\n";
    }
    out_ += "</table>\n</section>\n";
  }

  void Invalid() {
    if (f_.invalid_count == 0) return;
    OpenSection("Records with an invalid date or time");
    out_ += "<p class=\"note\">" + Records(f_.invalid_count) +
            ": counted in the figures above, left out of the hours and of the peak.";
    // The count covers all such records, the list perhaps only some: with 120 counted and 100
    // kept, the page says that the first 100 are listed.
    if (f_.invalid_count > f_.invalid.size()) {
      out_ += " The first " + Count(f_.invalid.size()) + " are listed.";
    }
    out_ +=
        "</p>\n<table>\n<tr><th>File</th><th>Offset</th><th class=\"text\">Date</th><th "
        "class=\"text\">Time</th>"
        "<th class=\"text\">Calling</th><th class=\"text\">Called</th><th>Duration "
        "s</th><th>Units</th></tr>\n";
    for (const InvalidRecord& record : f_.invalid) {
      out_ += "<tr><td class=\"text\">";
      // An index beyond the list of files leaves the cell empty. The cell itself is still written,
      // so the columns after it stay in place.
      if (record.place.file_index < f_.files.size()) Text(f_.files[record.place.file_index]);
      out_ += "</td><td>" + Count(record.place.offset) + "</td>";
      // Pointers, so that the four strings are not copied into the list. Their order must be that
      // of the headings above: date, time, calling, called.
      for (const std::string* text :
           {&record.date, &record.time, &record.calling, &record.called}) {
        out_ += "<td class=\"text\">";
        Text(*text);
        out_ += "</td>";
      }
      out_ += "<td>" + Count(record.duration) + "</td><td>" + Count(record.units) + "</td></tr>\n";
    }
    out_ += "</table>\n</section>\n";
  }

  // Not a copy: the figures must stay alive and unchanged until the page is rendered.
  const ReportFigures& f_;
  std::string exchange_;  // named in the headings; empty for a run of one exchange
  // The page so far; each method appends to its end, and Foot moves it out.
  std::string out_;
};

}  // namespace

// The page lives for this one call, so its reference to `figures` cannot outlast them.
std::string RenderReport(const ReportFigures& figures) { return Page(figures).Render(); }

// Needs at least one exchange. Even a single one gets the layout of several, with its name in the
// headings.
std::string RenderReport(std::span<const ExchangeFigures> exchanges) {
  return Page::RenderExchanges(exchanges);
}

}  // namespace varnel
