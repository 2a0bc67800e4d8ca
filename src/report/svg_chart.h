// Bar charts as inline SVG, for the report's page.
#ifndef VARNEL_REPORT_SVG_CHART_H_
#define VARNEL_REPORT_SVG_CHART_H_

#include <span>
#include <string>
#include <string_view>

namespace varnel {

// One bar of a chart. The label and the value's text are shown as given,
// escaped; the value sets the bar's length.
struct ChartBar {
  std::string label;
  double value = 0;
  std::string value_text;
  bool marked = false;  // drawn in the accent colour, with `mark_text` above
};

// Upright bars side by side, such as the 24 hours of a day, with a scale on
// the left; `caption` names the chart for readers that cannot see it.
void AppendColumnChart(std::span<const ChartBar> bars, std::string_view caption,
                       std::string_view mark_text, std::string& out);

// The quarter hours of a day as narrow upright bars, every third hour named
// under its first quarter by that bar's label; `mark_text` stands once above
// the marked bars, such as the four of a busy hour.
void AppendQuarterHourChart(std::span<const ChartBar> quarters, std::string_view caption,
                            std::string_view mark_text, std::string& out);

// Lying bars one under the other, each with its label on the left and its
// value on the right, for rankings.
void AppendBarList(std::span<const ChartBar> bars, std::string_view caption, std::string& out);

}  // namespace varnel

#endif  // VARNEL_REPORT_SVG_CHART_H_
