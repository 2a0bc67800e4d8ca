// The framed rows of the calls table: each record's columns encoded on a worker
// as fields or as COPY text, and read back on the loading thread.
#include "store/call_row.h"

#include <algorithm>
#include <cstring>

#include "output/call_moment.h"

namespace varnel {
namespace {

constexpr std::size_t kFrameHeader = sizeof(std::uint64_t) + sizeof(std::uint32_t);
constexpr std::uint16_t kNullText = 0xffff;

template <typename T>
void Put(char*& at, T value) {
  std::memcpy(at, &value, sizeof value);
  at += sizeof value;
}

template <typename T>
T Get(std::string_view& bytes) {
  T value;
  std::memcpy(&value, bytes.data(), sizeof value);
  bytes.remove_prefix(sizeof value);
  return value;
}

// Texts of kFields rows: a 16-bit length, kNullText for NULL, then the bytes.
void PutText(char*& at, std::optional<std::string_view> text) {
  if (!text) {
    Put<std::uint16_t>(at, kNullText);
    return;
  }
  // A text that long can only come of an absurd area code; it is cut.
  const std::size_t size = std::min<std::size_t>(text->size(), kNullText - 1);
  Put(at, static_cast<std::uint16_t>(size));
  std::memcpy(at, text->data(), size);
  at += size;
}

std::optional<std::string_view> GetText(std::string_view& bytes) {
  const auto size = Get<std::uint16_t>(bytes);
  if (size == kNullText) return std::nullopt;
  const std::string_view text = bytes.substr(0, size);
  bytes.remove_prefix(size);
  return text;
}

// A trunk group decodes to empty text when it is 0; the table holds NULL.
std::optional<std::string_view> GroupText(const SlotValue& slot) {
  if (slot.Text().empty()) return std::nullopt;
  return slot.Text();
}

void EncodeFields(const RecordValues& values, std::string_view start, char*& at) {
  PutText(at, values[FieldId::kDate].Text());
  PutText(at, values[FieldId::kTime].Text());
  PutText(at, start.empty() ? std::nullopt : std::optional(start));
  PutText(at, values[FieldId::kCallingNumber].Text());
  PutText(at, values[FieldId::kCalledNumber].Text());
  Put(at, static_cast<std::int64_t>(values[FieldId::kDuration].Number()));
  Put(at, static_cast<std::int64_t>(values[FieldId::kUnits].Number()));
  PutText(at, GroupText(values[FieldId::kOutgoingGroup]));
  PutText(at, GroupText(values[FieldId::kIncomingGroup]));
}

void AppendCopyField(std::optional<std::string_view> text, char separator, std::string& out) {
  if (text) {
    AppendCopyText(*text, out);
  } else {
    out += "\\N";
  }
  out += separator;
}

void EncodeCopyText(const RecordValues& values, std::string_view start, std::uint64_t offset,
                    std::string& out) {
  out += std::to_string(offset);
  out += '\t';
  AppendCopyField(values[FieldId::kDate].Text(), '\t', out);
  AppendCopyField(values[FieldId::kTime].Text(), '\t', out);
  AppendCopyField(start.empty() ? std::nullopt : std::optional(start), '\t', out);
  AppendCopyField(values[FieldId::kCallingNumber].Text(), '\t', out);
  AppendCopyField(values[FieldId::kCalledNumber].Text(), '\t', out);
  out += values[FieldId::kDuration].Text();
  out += '\t';
  out += values[FieldId::kUnits].Text();
  out += '\t';
  AppendCopyField(GroupText(values[FieldId::kOutgoingGroup]), '\t', out);
  AppendCopyField(GroupText(values[FieldId::kIncomingGroup]), '\n', out);
}

}  // namespace

std::optional<FixedText<19>> CallStartText(std::string_view date, std::string_view time) {
  if (!CallStart(date, time)) return std::nullopt;
  FixedText<19> start;
  for (char c : date) start.push_back(c == '/' ? '-' : c);
  start.push_back(' ');
  for (char c : time) start.push_back(c);
  return start;
}

void AppendCallRow(RowFormat format, const RecordValues& values, std::uint64_t offset,
                   RecordBuffer& out) {
  const std::optional<FixedText<19>> start =
      CallStartText(values[FieldId::kDate].Text(), values[FieldId::kTime].Text());
  const std::string_view start_text = start ? start->view() : std::string_view();
  if (format == RowFormat::kCopyText) {
    // Encoders are one per thread, so one scratch text per thread serves.
    thread_local std::string line;
    line.clear();
    EncodeCopyText(values, start_text, offset, line);
    char header[kFrameHeader];
    char* at = header;
    Put(at, offset);
    Put(at, static_cast<std::uint32_t>(line.size()));
    out.Append({header, kFrameHeader});
    out.Append(line);
    return;
  }
  std::size_t texts = 0;
  for (FieldId id : {FieldId::kDate, FieldId::kTime, FieldId::kCallingNumber,
                     FieldId::kCalledNumber, FieldId::kOutgoingGroup, FieldId::kIncomingGroup}) {
    texts += values[id].Text().size();
  }
  const std::size_t columns =
      texts + start_text.size() + 7 * sizeof(std::uint16_t) + 2 * sizeof(std::int64_t);
  std::span<char> room = out.Room(kFrameHeader + columns);
  char* at = room.data();
  Put(at, offset);
  Put(at, static_cast<std::uint32_t>(columns));
  EncodeFields(values, start_text, at);
  out.Commit(static_cast<std::size_t>(at - room.data()));
}

bool FramedRows::Next(std::uint64_t& offset, std::string_view& columns) {
  if (rest_.size() < kFrameHeader) return false;
  offset = Get<std::uint64_t>(rest_);
  const auto size = Get<std::uint32_t>(rest_);
  columns = rest_.substr(0, size);
  rest_.remove_prefix(size);
  return true;
}

CallFields ReadCallFields(std::string_view columns) {
  CallFields fields;
  fields.call_date = GetText(columns).value_or("");
  fields.call_time = GetText(columns).value_or("");
  fields.call_start = GetText(columns);
  fields.calling_number = GetText(columns).value_or("");
  fields.called_number = GetText(columns).value_or("");
  fields.duration_s = Get<std::int64_t>(columns);
  fields.units = Get<std::int64_t>(columns);
  fields.og_group = GetText(columns);
  fields.ic_group = GetText(columns);
  return fields;
}

void AppendCopyText(std::string_view text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace varnel
