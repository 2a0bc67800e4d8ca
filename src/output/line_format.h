// The line format: the fields of a line, their columns or delimiter, and
// LineWriter, which builds the line from a record's values or from its bytes.
#ifndef VARNEL_OUTPUT_LINE_FORMAT_H_
#define VARNEL_OUTPUT_LINE_FORMAT_H_

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "billing/block_copy.h"
#include "billing/record_decode.h"
#include "billing/record_values.h"
#include "output/record_consumer.h"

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

// Where lines go: the current output.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void WriteLine(std::string_view line) = 0;
};

// Builds the lines of one run, all in one format. What the lines share is
// worked out once from the format, so that a line costs no floating
// arithmetic and no allocation.
class LineWriter {
 public:
  // How the pieces between the values are put, chosen once from the format
  // so that a line costs no test of it.
  enum class Layout { kOneCharacter, kBlockDelimiter, kLongDelimiter, kFixedWidth };
  explicit LineWriter(const LineFormat& format);

  // The room Build needs for the record's line: more than the line itself.
  std::size_t Room(const RecordValues& values) const;
  // Builds the record's line, CR LF included, at the start of `out`, which
  // holds at least Room(values) characters, and returns the line's size.
  std::size_t Build(const RecordValues& values, std::span<char> out) const;
  // The same into scratch space of its own; valid until the next call.
  std::string_view Build(const RecordValues& values);
  // The same at the end of `out`.
  void Append(const RecordValues& values, RecordBuffer& out) const;
  // The lines of a run's records straight from their bytes (the kBytes form),
  // as Append builds them from the records' decoded values, at the end of
  // `out`. Only the fields of the line are decoded, each where it is
  // written.
  void AppendRun(const RecordRun& run, RecordBuffer& out) const;

 private:
  static constexpr std::size_t kBlock = BlockCopy::kSize;

  struct Column {
    FieldId id;
    // Spaces after a text of each size that fits a block, fixed-width only.
    std::array<std::size_t, kBlock + 1> pads;
  };

  std::span<const Column> columns() const {
    return {columns_.data(), static_cast<std::size_t>(column_count_)};
  }
  std::size_t PadAfter(const Column& column, std::size_t text_size) const;
  std::size_t MeasuredRoom(const RecordValues& values) const;
  // kEveryField: the line has every field, in their order, as it has
  // unless the run leaves some out; then whether a field is the line's, and
  // what goes before it, is known as the line is compiled.
  template <Layout kLayout, bool kEveryField>
  class RecordLine;
  // Compiled whole, every call it makes that can be put in place put there:
  // what the line keeps while it is built then stays in registers, where a
  // call would keep it in memory and make each field wait for the writes of
  // the one before. The line end is put too.
  template <Layout kLayout, bool kEveryField>
  [[gnu::flatten]] char* PutRecord(CallRecord record, std::string_view date_text,
                                   AreaCodeOption area_code, char* start) const;
  // The same for each record of the run, in one loop that keeps what every
  // line needs, such as the decoders' constants, in registers over the
  // records.
  template <Layout kLayout, bool kEveryField>
  [[gnu::flatten]] char* PutRecords(const RecordRun& run, char* start) const;
  // Calls build.template operator()<kLayout, kEveryField>() for the writer's
  // layout and fields.
  template <typename Builder>
  void WithLayout(const Builder& build) const;
  // The room of a record's line built from its bytes, with a date of
  // `date_size` characters, less the block past its end.
  std::size_t RecordRoom(std::size_t date_size, AreaCodeOption area_code) const;

  // kShort: every text of the record fits a block, which spares a test of
  // each value's size.
  template <bool kShort>
  std::size_t Put(const RecordValues& values, char* start) const;
  template <bool kShort, typename PutDelimiter>
  char* PutDelimited(const RecordValues& values, char* end, PutDelimiter put) const;
  template <bool kShort>
  char* PutFixedWidth(const RecordValues& values, char* end) const;

  LineFormat format_;
  Layout layout_ = Layout::kFixedWidth;
  std::array<Column, kOutputFieldCount> columns_{};
  // The position among columns_ of each field by FieldId; -1 for a field
  // the line leaves out.
  std::array<int, 10> column_of_{};
  int column_count_ = 0;
  bool every_field_ = false;
  // Room that does not depend on the texts.
  std::size_t fixed_room_ = 0;
  // Room for any line whose texts all fit a block.
  std::size_t block_room_ = 0;
  // The delimiter as a block, when it fits one.
  std::array<char, kBlock> delimiter_block_{};
  std::vector<char> scratch_;
};

// Writes the record's line to `out`.
void WriteRecord(const RecordValues& values, LineWriter& writer, LineSink& out);

}  // namespace varnel

#endif  // VARNEL_OUTPUT_LINE_FORMAT_H_
