#include "output/line_format.h"

#include <cmath>

namespace varnel {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Spaces that follow `text_size` characters in the column of `field`; the
// column width is worked out as a floating value and rounded half to even.
std::size_t PadCount(std::size_t text_size, FieldId field, const LineFormat& format) {
  const double count = std::nearbyint(format.widths[static_cast<int>(field)] -
                                      static_cast<double>(text_size) + format.pad_gap);
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

void AppendPadded(std::string_view text, FieldId field, const LineFormat& format,
                  std::string& line) {
  line += text;
  line.append(PadCount(text.size(), field, format), ' ');
}

}  // namespace

FieldWidths InitWidths() { return {0, 10, 8, 16, 16, 5, 5, 6, 6, 5}; }

std::string ChooseDelimiter(std::string_view combo_text) {
  if (combo_text == "Comma") return ",";
  if (combo_text == "Tab") return "\t";
  if (combo_text == "Space") return " ";
  return std::string(combo_text);
}

FieldSelection SelectFields(const FieldChecks& checks) {
  FieldSelection selection;
  for (int k = 0; k < kOutputFieldCount; ++k) {
    if (checks[k]) selection.Add(static_cast<FieldId>(k + 1));
  }
  return selection;
}

std::string Pad(std::string_view text, FieldId field, const LineFormat& format) {
  std::string padded;
  AppendPadded(text, field, format, padded);
  return padded;
}

void FormatRecord(const RecordValues& values, const LineFormat& format, std::string& line) {
  line.clear();
  if (format.delimited) {
    bool first = true;
    for (FieldId id : format.fields) {
      if (!first) line += format.delimiter;
      first = false;
      line += values[id].Text();
    }
  } else {
    for (FieldId id : format.fields) AppendPadded(values[id].Text(), id, format, line);
  }
  line += kLineEnd;
}

void WriteRecord(const RecordValues& values, const LineFormat& format, std::string& line,
                 LineSink& out) {
  FormatRecord(values, format, line);
  out.WriteLine(line);
}

}  // namespace varnel
