// How LineWriter builds lines: the room a line needs, its pieces put by the
// rule of BlockCopy, and for each layout a line straight from a record's bytes.
#include "output/line_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "billing/decimal_text.h"
#include "billing/field_decoders.h"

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
  std::string padded(text);
  padded.append(PadCount(text.size(), field, format), ' ');
  return padded;
}

LineWriter::LineWriter(const LineFormat& format) : format_(format) {
  column_of_.fill(-1);
  for (FieldId id : format.fields) {
    column_of_[static_cast<int>(id)] = column_count_;
    Column& column = columns_[column_count_++];
    column.id = id;
    for (std::size_t size = 0; size <= kBlock; ++size)
      column.pads[size] = PadCount(size, id, format);
  }
  every_field_ = column_count_ == kOutputFieldCount;
  const std::size_t delimiter_size = std::min(format.delimiter.size(), kBlock);
  std::copy_n(format.delimiter.begin(), delimiter_size, delimiter_block_.begin());
  if (!format.delimited) {
    layout_ = Layout::kFixedWidth;
  } else if (format.delimiter.size() == 1) {
    layout_ = Layout::kOneCharacter;
  } else if (format.delimiter.size() <= kBlock) {
    layout_ = Layout::kBlockDelimiter;
  } else {
    layout_ = Layout::kLongDelimiter;
  }

  // The line end, the block past it, and the delimiters.
  fixed_room_ = BlockCopy::Room(kLineEnd.size());
  if (format.delimited && column_count_ > 1) {
    fixed_room_ += format.delimiter.size() * static_cast<std::size_t>(column_count_ - 1);
  }
  block_room_ = fixed_room_;
  for (const Column& column : columns()) {
    std::size_t widest = 0;
    for (std::size_t size = 0; size <= kBlock; ++size) {
      widest = std::max(widest, size + PadAfter(column, size));
    }
    block_room_ += widest;
  }
}

std::size_t LineWriter::PadAfter(const Column& column, std::size_t text_size) const {
  if (format_.delimited) return 0;
  return text_size <= kBlock ? column.pads[text_size] : PadCount(text_size, column.id, format_);
}

std::size_t LineWriter::Room(const RecordValues& values) const {
  // Only a text longer than a block, which a long area code in front of a
  // calling number can make, needs its line measured.
  return values.LongestText() <= kBlock ? block_room_ : MeasuredRoom(values);
}

std::size_t LineWriter::MeasuredRoom(const RecordValues& values) const {
  std::size_t size = fixed_room_;
  for (const Column& column : columns()) {
    const std::size_t text_size = values[column.id].TextSize();
    size += text_size + PadAfter(column, text_size);
  }
  return size;
}

// Built by the rule of BlockCopy; Room() keeps a block past the line's end
// for the last piece. What the loops need is read into locals first: the
// compiler cannot tell that the writes at `end` leave the members alone, and
// would read them again after every piece.
template <bool kShort>
std::size_t LineWriter::Put(const RecordValues& values, char* start) const {
  char* end = start;
  switch (layout_) {
    case Layout::kOneCharacter: {
      const char delimiter = format_.delimiter.front();
      end = PutDelimited<kShort>(values, end, [delimiter](char* at) {
        *at = delimiter;
        return at + 1;
      });
      break;
    }
    case Layout::kBlockDelimiter: {
      const std::array<char, kBlock> delimiter = delimiter_block_;
      const std::size_t size = format_.delimiter.size();
      end = PutDelimited<kShort>(values, end, [&delimiter, size](char* at) {
        return BlockCopy::PutBlock(at, delimiter.data(), size);
      });
      break;
    }
    case Layout::kLongDelimiter: {
      const std::string_view delimiter = format_.delimiter;
      end = PutDelimited<kShort>(values, end, [delimiter](char* at) {
        return std::copy(delimiter.begin(), delimiter.end(), at);
      });
      break;
    }
    case Layout::kFixedWidth:
      end = PutFixedWidth<kShort>(values, end);
      break;
  }
  end = std::copy(kLineEnd.begin(), kLineEnd.end(), end);
  return static_cast<std::size_t>(end - start);
}

template <bool kShort, typename PutDelimiter>
char* LineWriter::PutDelimited(const RecordValues& values, char* end, PutDelimiter put) const {
  const auto copy = [](const SlotValue& value, char* at) {
    return kShort ? value.CopyInlineText(at) : value.CopyText(at);
  };
  const std::span<const Column> line_columns = columns();
  if (line_columns.empty()) return end;
  end = copy(values[line_columns.front().id], end);
  for (const Column& column : line_columns.subspan(1)) end = copy(values[column.id], put(end));
  return end;
}

template <bool kShort>
char* LineWriter::PutFixedWidth(const RecordValues& values, char* end) const {
  for (const Column& column : columns()) {
    const SlotValue& value = values[column.id];
    const std::size_t size = value.TextSize();
    if (kShort) {
      end = BlockCopy::PutSpaces(value.CopyInlineText(end), column.pads[size]);
    } else {
      const std::size_t pad =
          size <= kBlock ? column.pads[size] : PadCount(size, column.id, format_);
      end = BlockCopy::PutSpaces(value.CopyText(end), pad);
    }
  }
  return end;
}

std::size_t LineWriter::Build(const RecordValues& values, std::span<char> out) const {
  return values.LongestText() <= kBlock ? Put<true>(values, out.data())
                                        : Put<false>(values, out.data());
}

void LineWriter::Append(const RecordValues& values, RecordBuffer& out) const {
  // The longest text is looked at once, for the room and for the line.
  if (values.LongestText() <= kBlock) {
    out.Commit(Put<true>(values, out.Room(block_room_).data()));
  } else {
    out.Commit(Put<false>(values, out.Room(MeasuredRoom(values)).data()));
  }
}

// Puts what VisitCallFields hands it into a line: the fields of the line's
// columns, each as it comes, with what the layout puts between and after
// them, by the rule of BlockCopy.
template <LineWriter::Layout kLayout, bool kEveryField>
class LineWriter::RecordLine {
 public:
  RecordLine(const LineWriter& writer, char* start)
      : writer_(writer),
        delimiter_(writer.format_.delimiter),
        delimiter_char_(delimiter_.empty() ? ' ' : delimiter_.front()),
        end_(start) {}

  char* end() const { return end_; }

  void Date(std::string_view text) {
    if (Opens(FieldId::kDate)) Close(BlockCopy::PutText(end_, text));
  }
  void Time(std::span<const std::uint8_t, kClockSize> bytes) {
    if (Opens(FieldId::kTime))
      Close(end_ + DecodeClock(bytes, std::span<char, kMaxClock>(end_, kMaxClock)));
  }
  void CallingNumber(std::span<const std::uint8_t, kCallingNumberSize> bytes,
                     AreaCodeOption area_code) {
    if (!Opens(FieldId::kCallingNumber)) return;
    if (!area_code.on) {
      Close(end_ + DecodeDigits(bytes, Digits()));
      return;
    }
    const DigitText digits = DecodeDigits(bytes);
    char* at = end_;
    if (AreaCodeApplies(digits)) at = BlockCopy::PutText(at, area_code.code);
    Close(BlockCopy::PutText(at, digits));
  }
  void CalledNumber(std::span<const std::uint8_t, kCalledNumberSize> bytes) {
    if (Opens(FieldId::kCalledNumber)) Close(end_ + DecodeDigits(bytes, Digits()));
  }
  void Count(FieldId id, std::uint32_t value) {
    if (Opens(id)) Close(end_ + PutDecimal(value, end_));
  }
  // The digits are written either way and their size taken only for an id:
  // which groups have none is as good as random.
  void Group(FieldId id, std::optional<std::uint16_t> group_id) {
    if (!Opens(id)) return;
    const std::size_t size = PutDecimal(group_id.value_or(0), end_);
    Close(end_ + (group_id ? size : 0));
  }

 private:
  std::span<char, kMaxDigits> Digits() const {
    return std::span<char, kMaxDigits>(end_, kMaxDigits);
  }

  // Whether the field is one of the line's; if so, what goes before it is
  // put, and the field is to be written at end_.
  bool Opens(FieldId id) {
    int position = static_cast<int>(id) - 1;
    if constexpr (kEveryField) {
      if (position >= kOutputFieldCount) return false;
    } else {
      position = writer_.column_of_[static_cast<int>(id)];
      if (position < 0) return false;
    }
    column_ = &writer_.columns_[position];
    const bool first = kEveryField ? id == FieldId::kDate : first_;
    if (kLayout != Layout::kFixedWidth && !first) end_ = PutDelimiter(end_);
    first_ = false;
    field_start_ = end_;
    return true;
  }
  // The field was written up to `end`.
  void Close(char* end) {
    if (kLayout == Layout::kFixedWidth) {
      const auto size = static_cast<std::size_t>(end - field_start_);
      const std::size_t pad =
          size <= kBlock ? column_->pads[size] : PadCount(size, column_->id, writer_.format_);
      end = BlockCopy::PutSpaces(end, pad);
    }
    end_ = end;
  }
  char* PutDelimiter(char* at) const {
    if constexpr (kLayout == Layout::kOneCharacter) {
      *at = delimiter_char_;
      return at + 1;
    } else if constexpr (kLayout == Layout::kBlockDelimiter) {
      return BlockCopy::PutBlock(at, writer_.delimiter_block_.data(), delimiter_.size());
    } else {
      return std::copy(delimiter_.begin(), delimiter_.end(), at);
    }
  }

  const LineWriter& writer_;
  // Read once: the compiler cannot tell that the writes of a line leave the
  // writer's delimiter alone.
  const std::string_view delimiter_;
  const char delimiter_char_;
  char* end_;
  char* field_start_ = nullptr;
  const Column* column_ = nullptr;
  bool first_ = true;
};

template <LineWriter::Layout kLayout, bool kEveryField>
char* LineWriter::PutRecord(CallRecord record, std::string_view date_text, AreaCodeOption area_code,
                            char* start) const {
  RecordLine<kLayout, kEveryField> line(*this, start);
  VisitCallFields(record, date_text, area_code, line);
  return std::copy(kLineEnd.begin(), kLineEnd.end(), line.end());
}

template <LineWriter::Layout kLayout, bool kEveryField>
char* LineWriter::PutRecords(const RecordRun& run, char* end) const {
  // Both date texts are taken once: the compiler cannot tell that the
  // writes of a line leave the date alone.
  const std::string_view own_date = run.date->For(false);
  const std::string_view day_before = run.date->For(true);
  const AreaCodeOption area_code = run.area_code;
  const std::uint8_t* takes_day_before = run.takes_day_before.data();
  for (const SectionRecords& section : run.sections) {
    const std::uint8_t* record = section.records.data();
    const std::uint8_t* const last = record + section.records.size();
    for (; record != last; record += kRecordSize, ++takes_day_before) {
      end = PutRecord<kLayout, kEveryField>(CallRecord(record, kRecordSize),
                                            *takes_day_before != 0 ? day_before : own_date,
                                            area_code, end);
    }
  }
  return end;
}

std::size_t LineWriter::RecordRoom(std::size_t date_size, AreaCodeOption area_code) const {
  // Only the date and a calling number behind the area code can be longer
  // than a block.
  return block_room_ - kBlock + date_size + (area_code.on ? area_code.code.size() : 0);
}

template <typename Builder>
void LineWriter::WithLayout(const Builder& build) const {
  const auto with = [&]<Layout kLayout>() {
    if (every_field_) {
      build.template operator()<kLayout, true>();
    } else {
      build.template operator()<kLayout, false>();
    }
  };
  switch (layout_) {
    case Layout::kOneCharacter:
      with.template operator()<Layout::kOneCharacter>();
      break;
    case Layout::kBlockDelimiter:
      with.template operator()<Layout::kBlockDelimiter>();
      break;
    case Layout::kLongDelimiter:
      with.template operator()<Layout::kLongDelimiter>();
      break;
    case Layout::kFixedWidth:
      with.template operator()<Layout::kFixedWidth>();
      break;
  }
}

void LineWriter::AppendRun(const RecordRun& run, RecordBuffer& out) const {
  // The room of every line at once, and the one block past the last.
  const SectionDate& date = *run.date;
  const std::size_t date_size =
      std::max(date.text.size(), date.day_before ? date.day_before->size() : 0);
  const std::size_t room =
      run.takes_day_before.size() * RecordRoom(date_size, run.area_code) + kBlock;
  char* const start = out.Room(room).data();
  char* end = start;
  WithLayout([&]<Layout kLayout, bool kEveryField>() {
    end = PutRecords<kLayout, kEveryField>(run, start);
  });
  out.Commit(static_cast<std::size_t>(end - start));
}

std::string_view LineWriter::Build(const RecordValues& values) {
  const std::size_t room = Room(values);
  if (scratch_.size() < room) scratch_.resize(room);
  return {scratch_.data(), Build(values, scratch_)};
}

void WriteRecord(const RecordValues& values, LineWriter& writer, LineSink& out) {
  out.WriteLine(writer.Build(values));
}

}  // namespace varnel
