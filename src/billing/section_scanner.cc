#include "billing/section_scanner.h"

#include <algorithm>

namespace varnel {
namespace {

bool AllDigits(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](std::uint8_t b) { return b >= '0' && b <= '9'; });
}

}  // namespace

std::string_view TagFromName(std::string_view listed_name) {
  if (listed_name.size() < 6) return {};
  return listed_name.substr(5, 4);
}

std::string SectionDateText(int year, std::string_view tag) {
  std::string text = std::to_string(year);
  text += '/';
  text += tag.substr(tag.size() - std::min<std::size_t>(tag.size(), 2));
  text += '/';
  text += tag.substr(0, 2);
  return text;
}

SectionScanner::SectionScanner(ByteStream& input, std::string_view listed_name,
                               std::function<int()> today_year)
    : input_(input),
      reader_(input),
      listed_name_(listed_name),
      today_year_(std::move(today_year)) {}

ScanStep SectionScanner::Next() {
  for (;;) {
    switch (state_) {
      case State::kHeader:
        return ScanHeader();
      case State::kRecords:
        if (std::optional<ScanStep> step = ScanRecords()) return *step;
        break;  // a header follows at once
      case State::kEnd:
        return {};
    }
  }
}

ScanStep SectionScanner::ScanHeader() {
  // Bytes past the end of the file are never digits, so a file that ends
  // inside a header takes its tag from the name as well.
  const auto tag_bytes = reader_.View(header_offset_ + kHeaderTagOffset, kHeaderTagSize);
  tag_ = {};
  record_offset_ = header_offset_ + kHeaderSize;
  if (tag_bytes.size() == kHeaderTagSize && AllDigits(tag_bytes)) {
    for (std::uint8_t b : tag_bytes) tag_.push_back(static_cast<char>(b));
  } else {
    for (char c : TagFromName(listed_name_)) tag_.push_back(c);
    // Only a file's first header may be missing: the file then starts with
    // records. Going back to the start from a later header would meet the
    // same header again and never end.
    if (first_scan_) record_offset_ = 0;
  }
  first_scan_ = false;
  date_ = MakeSectionDate(SectionDateText(today_year_(), tag_.view()));
  state_ = State::kRecords;
  ScanStep step;
  step.kind = ScanStep::Kind::kSection;
  step.tag = tag_.view();
  return step;
}

// Hands over the whole records that are held from record_offset_ on, up to
// the next section's header; nothing when that header comes first. A short
// read at the end of the file holds no record, only what is left of one.
std::optional<ScanStep> SectionScanner::ScanRecords() {
  const auto bytes = reader_.ViewFrom(record_offset_, kRecordSize);
  const std::size_t held = bytes.size() / kRecordSize;
  if (held == 0) {
    state_ = State::kEnd;
    return ScanStep{};
  }
  takes_day_before_.resize(held);
  std::size_t count = 0;
  for (; count < held; ++count) {
    const CallRecord record = bytes.subspan(count * kRecordSize).first<kRecordSize>();
    if (IsSectionMarker(record)) {
      header_offset_ = record_offset_ + count * kRecordSize;
      hour19_seen_ = false;
      state_ = State::kHeader;
      break;
    }
    takes_day_before_[count] = TakesDayBefore(record, hour19_seen_);
  }
  if (count == 0) return std::nullopt;
  ScanStep step;
  step.kind = ScanStep::Kind::kRecords;
  step.offset = record_offset_;
  record_offset_ += count * kRecordSize;
  step.records = bytes.first(count * kRecordSize);
  step.takes_day_before = std::span(takes_day_before_).first(count);
  return step;
}

}  // namespace varnel
