// The framed rows of the calls table: each record's columns encoded on a worker
// as fields or as COPY text, and read back on the loading thread.
#include "store/call_row.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "billing/record_decode.h"
#include "output/call_moment.h"

namespace varnel {
namespace {

// 8 + 8 + 32 + 4 = 52 bytes, summed field by field so that no struct padding counts.
// PutFrameHeader writes them and FramedRows::Next reads them in this order; the two must change
// together.
constexpr std::size_t kFrameHeader =
    sizeof(std::uint64_t) + sizeof(std::uint64_t) + kCallKeySize + sizeof(std::uint32_t);
// A length no text may have, so that NULL stays apart from an empty text, whose length is 0.
constexpr std::uint16_t kNullText = 0xffff;

// Copied with memcpy because a value may follow a text of odd length and lie unaligned. The bytes
// keep the machine's own order, which Get expects.
template <typename T>
void Put(char*& at, T value) {
  std::memcpy(at, &value, sizeof value);
  at += sizeof value;
}

// Checks no length: the caller must know that a whole T is still there.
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

// The text is a view into the row's bytes, not a copy, and lasts only as long as they do.
std::optional<std::string_view> GetText(std::string_view& bytes) {
  const auto size = Get<std::uint16_t>(bytes);
  if (size == kNullText) return std::nullopt;
  const std::string_view text = bytes.substr(0, size);
  bytes.remove_prefix(size);
  return text;
}

// A trunk group decodes to empty text when it is 0; the table holds NULL.
std::optional<std::string_view> GroupText(std::string_view group) {
  if (group.empty()) return std::nullopt;
  return group;
}

// ReadCallFields takes the columns back in this very order and nothing in the row names them, so a
// column added or moved here must be there too.
void EncodeFields(const CallColumns& columns, std::string_view start, char*& at) {
  PutText(at, columns.call_date);
  PutText(at, columns.call_time);
  PutText(at, start.empty() ? std::nullopt : std::optional(start));
  PutText(at, columns.calling_number);
  PutText(at, columns.called_number);
  Put(at, static_cast<std::int64_t>(columns.duration_s));
  Put(at, static_cast<std::int64_t>(columns.units));
  PutText(at, GroupText(columns.og_group));
  PutText(at, GroupText(columns.ic_group));
}

// 20 digits hold the largest 64-bit value, 18446744073709551615, so to_chars has room for any.
void AppendDecimal(std::uint64_t value, std::string& out) {
  char digits[20];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

// A text of COPY's text format, or its NULL.
void AppendCopyValue(std::optional<std::string_view> text, std::string& out) {
  if (text) {
    AppendCopyText(*text, out);
  } else {
    // Written past the escaping on purpose: AppendCopyText would double the backslash and COPY
    // would then load the two characters as a text.
    out += "\\N";
  }
}

void AppendCopyField(std::optional<std::string_view> text, std::string& out) {
  AppendCopyValue(text, out);
  out += '\t';
}

// The offset leads, ended by the first tab, because CopyLineParts::Append cuts the row there to
// put the section's tag in. The last column has no tab after it; Append adds that one before the
// call key.
void EncodeCopyText(const CallColumns& columns, std::string_view start, std::uint64_t offset,
                    std::string& out) {
  AppendDecimal(offset, out);
  out += '\t';
  AppendCopyField(columns.call_date, out);
  AppendCopyField(columns.call_time, out);
  AppendCopyField(start.empty() ? std::nullopt : std::optional(start), out);
  AppendCopyField(columns.calling_number, out);
  AppendCopyField(columns.called_number, out);
  AppendDecimal(columns.duration_s, out);
  out += '\t';
  AppendDecimal(columns.units, out);
  out += '\t';
  AppendCopyField(GroupText(columns.og_group), out);
  AppendCopyValue(GroupText(columns.ic_group), out);
}

void PutFrameHeader(char*& at, std::uint64_t offset, const CallDigest& digest,
                    std::size_t columns) {
  Put(at, offset);
  Put(at, digest.fingerprint);
  std::memcpy(at, digest.first_key.data(), kCallKeySize);
  at += kCallKeySize;
  Put(at, static_cast<std::uint32_t>(columns));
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

std::string DayStartText(std::string_view date, bool day_after) {
  // Declared outside the block because `date` comes to point into it and is read after the block
  // ends.
  std::optional<FixedText<10>> next;
  if (day_after) {
    next = DayAfter(date);
    if (!next) return {};
    date = next->view();
  }
  const std::optional<FixedText<19>> start = CallStartText(date, "00:00:00");
  return start ? std::string(start->view()) : std::string();
}

CallColumns ColumnsOf(const RecordValues& values) {
  CallColumns columns;
  columns.call_date = values[FieldId::kDate].Text();
  columns.call_time = values[FieldId::kTime].Text();
  columns.calling_number = values[FieldId::kCallingNumber].Text();
  columns.called_number = values[FieldId::kCalledNumber].Text();
  columns.duration_s = values[FieldId::kDuration].Number();
  columns.units = values[FieldId::kUnits].Number();
  columns.og_group = values[FieldId::kOutgoingGroup].Text();
  columns.ic_group = values[FieldId::kIncomingGroup].Text();
  return columns;
}

void AppendCallRow(RowFormat format, const CallColumns& columns, const CallDigest& digest,
                   std::uint64_t offset, RecordBuffer& out) {
  // Kept in a variable for the whole call, as start_text points into it. A call without a valid
  // start gets an empty start_text, which both encoders turn into NULL.
  const std::optional<FixedText<19>> start = CallStartText(columns.call_date, columns.call_time);
  const std::string_view start_text = start ? start->view() : std::string_view();
  if (format == RowFormat::kCopyText) {
    // Encoders are one per thread, so one scratch text per thread serves.
    thread_local std::string line;
    line.clear();
    EncodeCopyText(columns, start_text, offset, line);
    // The header carries the length of the line, known only once the line is encoded, so the line
    // is made first and appended second.
    char header[kFrameHeader];
    char* at = header;
    PutFrameHeader(at, offset, digest, line.size());
    out.Append({header, kFrameHeader});
    out.Append(line);
    return;
  }
  const std::size_t texts = columns.call_date.size() + columns.call_time.size() +
                            columns.calling_number.size() + columns.called_number.size() +
                            columns.og_group.size() + columns.ic_group.size();
  // Beside the texts a row takes 30 bytes: seven 16-bit lengths and two 64-bit numbers. A NULL is
  // a length alone, so it counts the same as an empty text.
  const std::size_t size =
      texts + start_text.size() + 7 * sizeof(std::uint16_t) + 2 * sizeof(std::int64_t);
  // Encoded straight into the buffer, sparing the scratch text of the other format; Commit then
  // counts the bytes written.
  std::span<char> room = out.Room(kFrameHeader + size);
  char* at = room.data();
  PutFrameHeader(at, offset, digest, size);
  EncodeFields(columns, start_text, at);
  out.Commit(static_cast<std::size_t>(at - room.data()));
}

bool FramedRows::Next(FramedRow& row) {
  if (rest_.size() < kFrameHeader) return false;
  row.offset = Get<std::uint64_t>(rest_);
  row.digest.fingerprint = Get<std::uint64_t>(rest_);
  std::memcpy(row.digest.first_key.data(), rest_.data(), kCallKeySize);
  rest_.remove_prefix(kCallKeySize);
  const auto size = Get<std::uint32_t>(rest_);
  // The size alone tells where the next row starts, whatever the format: with 100 bytes of columns
  // it lies 152 bytes after the start of this one. The columns stay a view into the walked bytes.
  row.columns = rest_.substr(0, size);
  rest_.remove_prefix(size);
  return true;
}

// Each call takes its column off the front, so the order of these lines is the format. Only the
// start and the two groups keep NULL apart from empty text.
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

// A bare tab would end the field, a bare line end the row, and a backslash would change the
// character after it. One pass over the source never escapes a backslash that it has just added.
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

// The import id goes in unescaped, so it must hold no tab, line end or backslash; the other two
// may hold any.
void CopyLineParts::StartFile(std::string_view import_id, std::string_view exchange,
                              std::string_view file_name) {
  file_prefix_.assign(import_id);
  file_prefix_ += '\t';
  AppendCopyText(exchange, file_prefix_);
  file_prefix_ += '\t';
  AppendCopyText(file_name, file_prefix_);
  file_prefix_ += '\t';
  // Keeps the last file's tag from carrying over to the rows of this one.
  StartSection("");
}

void CopyLineParts::StartSection(std::string_view tag) {
  section_field_.clear();
  AppendCopyText(tag, section_field_);
  section_field_ += '\t';
}

void CopyLineParts::Append(std::string_view columns, std::string_view call_key,
                           std::string& out) const {
  // Just past the tab after the offset: in a row that opens with "4096", a tab and the date, the
  // tab is at 4 and this is 5. The tag's field, with its own tab, goes in at that point.
  const std::size_t offset_end = columns.find('\t') + 1;
  out.append(file_prefix_)
      .append(columns.data(), offset_end)
      .append(section_field_)
      .append(columns.data() + offset_end, columns.size() - offset_end)
      .append(1, '\t')
      .append(call_key);
}

}  // namespace varnel
