#ifndef VARNEL_OUTPUT_LINE_FORMAT_H_
#define VARNEL_OUTPUT_LINE_FORMAT_H_

#include <array>
#include <string>
#include <string_view>

#include "billing/record_values.h"

namespace varnel {

// Column widths by FieldId, index 0 unused.
using FieldWidths = std::array<int, 10>;

// The ticked fields, always in ascending FieldId order.
class FieldSelection {
 public:
  void Add(FieldId id) { ids_[count_++] = id; }
  int count() const { return count_; }
  FieldId operator[](int position) const { return ids_[position]; }
  const FieldId* begin() const { return ids_.data(); }
  const FieldId* end() const { return ids_.data() + count_; }

 private:
  std::array<FieldId, kOutputFieldCount> ids_{};
  int count_ = 0;
};

// Which check box Check1(k) is ticked, k = 0 to 7.
using FieldChecks = std::array<bool, kOutputFieldCount>;

inline constexpr FieldChecks kAllFields = {true, true, true, true, true, true, true, true};

// Everything a run fixes at its start about how a line looks.
struct LineFormat {
  FieldWidths widths{};
  double pad_gap = 5;
  bool delimited = true;
  std::string delimiter;
  FieldSelection fields;
};

FieldWidths InitWidths();

// "Comma", "Tab" and "Space", exactly as written, give their character; any
// other text, the empty one included, is the delimiter as it stands.
std::string ChooseDelimiter(std::string_view combo_text);

FieldSelection SelectFields(const FieldChecks& checks);

// The text followed by spaces up to the width of the column of `field`. A
// text longer than its column is written whole, with no space after it.
std::string Pad(std::string_view text, FieldId field, const LineFormat& format);

// Builds the record's line, CR LF included, into `line`, which is cleared
// first and keeps its storage from call to call.
void FormatRecord(const RecordValues& values, const LineFormat& format, std::string& line);

// Where lines go: the current output.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void WriteLine(std::string_view line) = 0;
};

// Writes the record's line to `out`; `line` is scratch space kept by the
// caller.
void WriteRecord(const RecordValues& values, const LineFormat& format, std::string& line,
                 LineSink& out);

}  // namespace varnel

#endif  // VARNEL_OUTPUT_LINE_FORMAT_H_
