// How the fuzzer's check reads its options from the input, holds each line to
// its values, and compares the walk with a plain walk of the same bytes.
#include "fuzz/billing_check.h"

#include <array>
#include <string_view>

#include "billing/byte_stream.h"
#include "billing/field_decoders.h"
#include "billing/input_walker.h"
#include "billing/memory_stream.h"
#include "billing/record_layout.h"
#include "billing/section_scanner.h"
#include "output/format_record.h"
#include "output/line_format.h"

namespace varnel::fuzz {
namespace {

// The last one is longer than any column, so prefixed calling numbers
// overflow theirs.
constexpr std::array<std::string_view, 4> kAreaCodes = {"4565", "", "0", "98765432109876543210"};
// Also serves as a bit mask on the size byte, so it has to be one less than a power of two.
constexpr std::size_t kMaxNameSize = 31;
constexpr std::size_t kMaxNumberSize = 20;

// The options own their name, while the file is a view into the input, whose bytes must outlive
// it.
struct ParsedInput {
  FuzzOptions options;
  std::span<const std::uint8_t> file;
};

// Missing option bytes read as 0, so every input is a case.
ParsedInput Parse(std::span<const std::uint8_t> input) {
  // Shortens the local span by a byte a call, so the order of the calls is the input's layout and
  // must match MakeFuzzInput.
  const auto take = [&input]() -> std::uint8_t {
    if (input.empty()) return 0;
    const std::uint8_t byte = input.front();
    input = input.subspan(1);
    return byte;
  };
  ParsedInput parsed;
  FuzzOptions& options = parsed.options;
  const std::uint8_t flags = take();
  options.area_code_on = (flags & 1) != 0;
  options.area_code_choice = static_cast<std::uint8_t>((flags >> 1) & 3);
  options.field_mask = take();
  const std::uint8_t year_high = take();
  options.year = static_cast<std::uint16_t>(year_high << 8 | take());
  // Taken before the size is read: the order of a call's arguments is open.
  const std::size_t asked_name_size = take() & kMaxNameSize;
  // The size is cut to what is left: a size of 13 with 4 bytes remaining gives a name of 4 and an
  // empty file.
  const std::size_t name_size = std::min(asked_name_size, input.size());
  options.listed_name.assign(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(name_size));
  parsed.file = input.subspan(name_size);
  return parsed;
}

LineFormat MakeFormat(std::uint8_t field_mask, bool delimited) {
  FieldChecks checks{};
  // A mask of 5 ticks checks 0 and 2. Mask 0 ticks the whole set, so a format is not asked for
  // without a field; CheckDelimitedLine takes one off the field count and relies on that.
  for (int k = 0; k < kOutputFieldCount; ++k) checks[k] = field_mask == 0 || (field_mask >> k & 1);
  LineFormat format;
  format.widths = InitWidths();
  format.pad_gap = 5;
  format.delimited = delimited;
  format.delimiter = ChooseDelimiter("Comma");
  format.fields = SelectFields(checks);
  return format;
}

std::string SectionEvent(std::string_view tag) { return "section " + std::string(tag); }

std::string RecordEvent(std::string_view called, std::string_view time) {
  return "record " + std::string(called) + " " + std::string(time);
}

// The walk done the plain way, position by position over the whole file in
// memory, to compare the walker's block reading and its loop with.
std::vector<std::string> ReferenceWalk(std::span<const std::uint8_t> file,
                                       std::string_view listed_name) {
  std::vector<std::string> events;
  // An offset may lie past the end, as when a header is cut short, and a plain unsigned
  // subtraction would wrap to a huge number.
  const auto left = [&file](std::size_t offset) {
    return offset < file.size() ? file.size() - offset : 0;
  };
  std::size_t header = 0;
  for (bool first = true;; first = false) {
    std::string tag;
    bool from_name = false;
    // The tag needs four digit bytes; at the first one missing or not a digit, those gathered so
    // far are replaced by the tag from the file's name.
    for (std::size_t i = header + kHeaderTagOffset; i < header + kHeaderTagOffset + 4; ++i) {
      if (i >= file.size() || file[i] < '0' || file[i] > '9') {
        tag = TagFromName(listed_name);
        from_name = true;
        break;
      }
      tag += static_cast<char>(file[i]);
    }
    // A file whose first tag is not in its bytes may have no header at all, so its records are
    // read from offset 0. If a marker stands there, the next round has first false and steps over
    // the header, so the walk goes on.
    std::size_t record = first && from_name ? 0 : header + kHeaderSize;
    events.push_back(SectionEvent(tag));
    for (;;) {
      if (left(record) < kRecordSize) return events;
      const auto bytes = file.subspan(record, kRecordSize);
      const DigitText called = DecodeDigits(bytes.first<10>());
      if (called.view().starts_with(kSectionMarker)) {
        header = record;
        break;
      }
      events.push_back(RecordEvent(called, DecodeClock(bytes.subspan<kClockOffset, kClockSize>())));
      record += kRecordSize;
      // Measured from the start of the record just taken, as the offset has already moved on; with
      // too few bytes from there the walk ends after that record.
      if (left(record - kRecordSize) < kRecordReadSize) return events;
    }
  }
}

// Takes the walk's callbacks, gathers their events for the comparison with ReferenceWalk and keeps
// the first broken rule. A callback returns false as soon as one of its checks fails.
class Checker {
 public:
  Checker(const FuzzOptions& options, std::size_t file_size)
      : area_code_(options.area_code_on ? kAreaCodes[options.area_code_choice] : ""),
        // A file's first header may be scanned twice (once for its tag, once
        // more when its records are read from the start); every later section
        // takes at least a header's bytes.
        max_sections_(2 + file_size / kHeaderSize),
        max_records_(file_size / kRecordSize),
        fixed_(MakeFormat(options.field_mask, false)),
        delimited_(MakeFormat(options.field_mask, true)) {
    // The 5 is the pad_gap that MakeFormat sets, and the two must change together.
    for (FieldId id : fixed_.fields) fixed_columns_ += fixed_.widths[static_cast<int>(id)] + 5;
  }

  bool OnSection(std::string_view tag) {
    if (++sections_ > max_sections_) return Fail("the walk does not end: too many sections");
    events_.push_back(SectionEvent(tag));
    return true;
  }

  bool OnRecord(const RecordValues& values) {
    // A file of 100 bytes has room for 2 records, so the third call fails. The bound also catches
    // a walk that hands over records without end.
    if (++records_ > max_records_) return Fail("more records than 48-byte pieces of input");
    const std::string_view called = values[FieldId::kCalledNumber].Text();
    const std::string_view calling = values[FieldId::kCallingNumber].Text();
    if (called.size() > kMaxNumberSize)
      return Fail("called number too long: " + std::string(called));
    if (called.starts_with(kSectionMarker)) return Fail("a section header handed over as a record");
    // The limit grows by the area code in front: 40 characters with the longest code, 20 with the
    // option off.
    if (calling.size() > kMaxNumberSize + area_code_.size()) {
      return Fail("calling number too long: " + std::string(calling));
    }
    events_.push_back(RecordEvent(called, values[FieldId::kTime].Text()));
    return CheckFixedLine(values) && CheckDelimitedLine(values);
  }

  const std::string& failure() const { return failure_; }
  const std::vector<std::string>& events() const { return events_; }

 private:
  bool CheckFixedLine(const RecordValues& values) {
    FormatRecord(values, fixed_, line_);
    if (!line_.ends_with("\r\n")) return Fail("fixed-width line without CR LF");
    // The check before has shown that two characters are there, so taking 2 off cannot wrap. The
    // line may be longer, since a value can overflow its column.
    if (line_.size() - 2 < fixed_columns_) return Fail("fixed-width line shorter than its columns");
    return true;
  }

  bool CheckDelimitedLine(const RecordValues& values) {
    FormatRecord(values, delimited_, line_);
    // CR LF, one delimiter fewer than the fields, then the values: lengths 10, 8 and 3 with a
    // one-character delimiter make 2 + 2 + 21 = 25.
    std::size_t expected = 2 + (delimited_.fields.count() - 1) * delimited_.delimiter.size();
    for (FieldId id : delimited_.fields) expected += values[id].Text().size();
    if (!line_.ends_with("\r\n") || line_.size() != expected) {
      return Fail("delimited line is not its values joined: " + line_);
    }
    return true;
  }

  bool Fail(std::string why) {
    if (failure_.empty()) failure_ = std::move(why);
    return false;
  }

  std::string_view area_code_;
  std::size_t max_sections_;
  std::size_t max_records_;
  LineFormat fixed_;
  LineFormat delimited_;
  std::size_t fixed_columns_ = 0;
  std::size_t sections_ = 0;
  std::size_t records_ = 0;
  std::string line_;
  std::vector<std::string> events_;
  std::string failure_;
};

}  // namespace

std::string CheckBillingInput(std::span<const std::uint8_t> input) {
  const ParsedInput parsed = Parse(input);
  const FuzzOptions& options = parsed.options;
  Checker checker(options, parsed.file.size());
  MemoryStream stream(parsed.file);
  RecordValues values;
  const WalkOptions walk_options{{options.area_code_on, kAreaCodes[options.area_code_choice]},
                                 [&options] { return static_cast<int>(options.year); }};
  const Status status = WalkInputFile(
      stream, options.listed_name, walk_options, values,
      [&checker](std::string_view tag) { return checker.OnSection(tag); },
      [&checker](const RecordValues& record) { return checker.OnRecord(record); });
  // Looked at first, since a walk in which a check failed may have ended early, and its events
  // would then differ for that reason alone.
  if (!checker.failure().empty()) return checker.failure();
  if (!status.ok()) return "a memory stream reported a failure: " + status.message();
  if (checker.events() != ReferenceWalk(parsed.file, options.listed_name)) {
    return "the walk differs from a plain walk of the same bytes";
  }
  return {};
}

std::vector<std::uint8_t> MakeFuzzInput(const FuzzOptions& options,
                                        std::span<const std::uint8_t> file) {
  std::vector<std::uint8_t> input;
  // The reverse of Parse: the option on with choice 2 gives 1 | 4 = 5.
  input.push_back(static_cast<std::uint8_t>((options.area_code_on ? 1 : 0) |
                                            (options.area_code_choice & 3) << 1));
  input.push_back(options.field_mask);
  input.push_back(static_cast<std::uint8_t>(options.year >> 8));
  input.push_back(static_cast<std::uint8_t>(options.year));
  // A longer name is cut to 31 bytes, because Parse keeps just the low five bits of the size.
  const std::size_t name_size = std::min(options.listed_name.size(), kMaxNameSize);
  input.push_back(static_cast<std::uint8_t>(name_size));
  input.insert(input.end(), options.listed_name.begin(),
               options.listed_name.begin() + static_cast<std::ptrdiff_t>(name_size));
  input.insert(input.end(), file.begin(), file.end());
  return input;
}

}  // namespace varnel::fuzz
