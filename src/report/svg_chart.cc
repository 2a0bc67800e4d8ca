// The inline SVG bar charts of the report: their scale, ticks, bars and
// labels.
#include "report/svg_chart.h"

#include <algorithm>
#include <cmath>

#include "report/html_text.h"

namespace varnel {
namespace {

// Writes each chart as text appended to the caller's string: an opening svg element with its
// title, then shapes and texts, then the closing tag. The two upright charts share one frame,
// built from the constants here, which leave a plot 896 wide and 218 high between y 36 and y 254.
// Both take their scale from the largest bar rounded up, so bars and grid lines rest on the same
// top. The lying bars have no scale and stretch the largest value over the room left between
// labels and values.
constexpr double kColumnWidth = 960;
constexpr double kColumnHeight = 280;
constexpr double kLeft = 56;
constexpr double kTop = 36;
constexpr double kBottom = 26;
constexpr int kTicks = 4;
constexpr double kPlotHeight = kColumnHeight - kTop - kBottom;
constexpr double kPlotWidth = kColumnWidth - kLeft - 8;

// A round top for the scale at or above `value`: 1, 2 or 5 times a power of
// ten, so that the ticks read plainly.
double ScaleTop(double value) {
  // With no bars, or only zeros, the top is 1, so the callers can divide by it.
  if (value <= 0) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  // For 37 the power is 10; 10 and 20 are too low, so the top becomes 50 and the ticks read 0,
  // 12.5, 25, 37.5 and 50.
  for (const double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * power >= value) return step * power;
  }
  // Reached only when rounding in the logarithm or the power leaves even the step of 10 just short
  // of the value.
  return 10 * power;
}

std::string Number(double value) {
  std::string text = Fixed(value, value == std::floor(value) ? 0 : 3);
  // Zeros are cut only behind a decimal point: 12.500 becomes 12.5, while a whole 100 must keep
  // its zeros.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    // A value that rounds to a whole number, such as 2.0001, has lost all its decimals by now and
    // would end in a bare point.
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string At(double value) { return Fixed(value, 1); }

// Leaves the svg element open; the caller appends its content and then the closing tag.
void OpenSvg(double width, double height, std::string_view caption, std::string& out) {
  out += "<svg class=\"chart\" viewBox=\"0 0 " + At(width) + " " + At(height) +
         "\" role=\"img\"><title>";
  AppendEscaped(caption, out);
  out += "</title>";
}

// The anchor and the class go out unescaped, so they must be plain literals; only `text` is
// escaped. The anchor decides whether `x` is the start, middle or end of the text, and `y` is its
// baseline.
void AppendText(double x, double y, std::string_view anchor, std::string_view css_class,
                std::string_view text, std::string& out) {
  out += "<text x=\"" + At(x) + "\" y=\"" + At(y) + "\" text-anchor=\"";
  out += anchor;
  out += "\" class=\"";
  out += css_class;
  out += "\">";
  AppendEscaped(text, out);
  out += "</text>";
}

// The title inside the rect is what browsers show as a tooltip, here the label, a colon and the
// value's text.
void AppendBar(double x, double y, double width, double height, const ChartBar& bar,
               std::string& out) {
  out += "<rect x=\"" + At(x) + "\" y=\"" + At(y) + "\" width=\"" + At(width) + "\" height=\"" +
         At(height) + "\" class=\"" + (bar.marked ? "bar marked" : "bar") + "\"><title>";
  AppendEscaped(bar.label, out);
  out += ": ";
  AppendEscaped(bar.value_text, out);
  out += "</title></rect>";
}

// The lines and values of the scale of an upright chart whose top stands
// for `top`.
void AppendScale(double top, std::string& out) {
  for (int tick = 0; tick <= kTicks; ++tick) {
    const double value = top * tick / kTicks;
    // SVG's y grows downwards, so tick 0 lies at 254, the foot of the bars, and tick 4 at 36.
    const double y = kTop + kPlotHeight - kPlotHeight * tick / kTicks;
    out += "<line x1=\"" + At(kLeft) + "\" x2=\"" + At(kLeft + kPlotWidth) + "\" y1=\"" + At(y) +
           "\" y2=\"" + At(y) + "\" class=\"grid\"/>";
    AppendText(kLeft - 6, y + 4, "end", "tick", Number(value), out);
  }
}

double Largest(std::span<const ChartBar> bars) {
  // Starting at 0 gives 0 for no bars and keeps the result from being negative.
  double largest = 0;
  for (const ChartBar& bar : bars) largest = std::max(largest, bar.value);
  return largest;
}

}  // namespace

void AppendColumnChart(std::span<const ChartBar> bars, std::string_view caption,
                       std::string_view mark_text, std::string& out) {
  const double top = ScaleTop(Largest(bars));
  OpenSvg(kColumnWidth, kColumnHeight, caption, out);
  AppendScale(top, out);
  const double slot = bars.empty() ? kPlotWidth : kPlotWidth / static_cast<double>(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const ChartBar& bar = bars[i];
    // A bar of 30 under a top of 50 is 130.8 high and starts at y 123.2, so its foot meets the
    // lowest grid line.
    const double height = kPlotHeight * bar.value / top;
    const double x = kLeft + slot * static_cast<double>(i);
    const double y = kTop + kPlotHeight - height;
    // The bar takes 76 percent of its slot with 12 percent free on either side, which centres it
    // over its label.
    AppendBar(x + slot * 0.12, y, slot * 0.76, height, bar, out);
    AppendText(x + slot / 2, kColumnHeight - 8, "middle", bar.marked ? "tick strong" : "tick",
               bar.label, out);
    if (bar.marked) {
      // Above the neighbours too, which may stand taller.
      double above = bar.value;
      if (i > 0) above = std::max(above, bars[i - 1].value);
      if (i + 1 < bars.size()) above = std::max(above, bars[i + 1].value);
      // The two texts stand 16 and 4 above this height. With a bar at the very top they land at y
      // 20 and 32, within the margin kept by kTop.
      const double label_y = kTop + kPlotHeight - kPlotHeight * above / top;
      AppendText(x + slot / 2, label_y - 16, "middle", "mark", mark_text, out);
      AppendText(x + slot / 2, label_y - 4, "middle", "tick strong", bar.value_text, out);
    }
  }
  out += "</svg>";
}

void AppendBarList(std::span<const ChartBar> bars, std::string_view caption, std::string& out) {
  // About the width of half a laptop page, where the lists stand in pairs, so
  // that their text keeps its size.
  constexpr double kWidth = 540;
  constexpr double kRow = 22;
  constexpr double kLabel = 130;
  constexpr double kValue = 120;
  // An empty list still gets the height of one row; the extra 8 is 4 above the first row and 4
  // below the last.
  const double height = kRow * static_cast<double>(std::max<std::size_t>(bars.size(), 1)) + 8;
  const double largest = Largest(bars);
  const double span = kWidth - kLabel - kValue - 16;
  OpenSvg(kWidth, height, caption, out);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const ChartBar& bar = bars[i];
    const double y = 4 + kRow * static_cast<double>(i);
    // When every value is 0 the lengths are 0 rather than the result of a division by zero.
    // Otherwise the largest bar fills the whole span of 274.
    const double length = largest > 0 ? span * bar.value / largest : 0;
    AppendText(kLabel - 8, y + kRow * 0.68, "end", "label", bar.label, out);
    // A tiny or zero value still shows as a sliver one unit wide.
    AppendBar(kLabel, y + 3, std::max(length, 1.0), kRow - 6, bar, out);
    AppendText(kLabel + length + 6, y + kRow * 0.68, "start", "tick", bar.value_text, out);
  }
  out += "</svg>";
}

void AppendQuarterHourChart(std::span<const ChartBar> quarters, std::string_view caption,
                            std::string_view mark_text, std::string& out) {
  constexpr std::size_t kLabelEvery = 12;  // three hours
  const double top = ScaleTop(Largest(quarters));
  OpenSvg(kColumnWidth, kColumnHeight, caption, out);
  AppendScale(top, out);
  const double slot = kPlotWidth / static_cast<double>(std::max<std::size_t>(quarters.size(), 1));
  // Bars begin at kLeft or further right, so a negative value can stand for no marked bar yet.
  double marked_left = -1;
  double marked_right = 0;
  double above = 0;  // the tallest of the marked bars and their neighbours
  for (std::size_t i = 0; i < quarters.size(); ++i) {
    const ChartBar& bar = quarters[i];
    const double height = kPlotHeight * bar.value / top;
    const double x = kLeft + slot * static_cast<double>(i);
    AppendBar(x + slot * 0.1, kTop + kPlotHeight - height, slot * 0.8, height, bar, out);
    // The label is centred on the left edge of the bar, the moment its quarter begins, not on its
    // middle.
    if (i % kLabelEvery == 0) {
      AppendText(x, kColumnHeight - 8, "middle", "tick", bar.label, out);
    }
    if (bar.marked) {
      if (marked_left < 0) marked_left = x;
      marked_right = x + slot;
      // The index is unsigned, so i - 2 would wrap round for the first two bars.
      const std::size_t from = i >= 2 ? i - 2 : 0;
      // The bars are narrow and the text reaches past them, so two neighbours on each side count
      // towards its height.
      for (std::size_t j = from; j < quarters.size() && j <= i + 2; ++j) {
        above = std::max(above, quarters[j].value);
      }
    }
  }
  if (marked_left >= 0) {
    const double y = kTop + kPlotHeight - kPlotHeight * above / top;
    // The text is centred between the left edge of the first marked bar and the right edge of the
    // last. With 96 bars and 40 to 43 marked, that is between 429.3 and 466.7, at 448.
    AppendText((marked_left + marked_right) / 2, y - 6, "middle", "mark", mark_text, out);
  }
  out += "</svg>";
}

}  // namespace varnel
