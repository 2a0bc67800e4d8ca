// How the scanner reads a header, a run of records and a run of one day's
// sections; the tag a file takes from its name, and a section's date text.
#include "billing/section_scanner.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/characters.h"

namespace varnel {
namespace {

template <std::size_t N>
bool AllDigits(std::span<const std::uint8_t, N> bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](std::uint8_t b) { return b >= '0' && b <= '9'; });
}

// Compared a character at a time: for texts as short as a tag, a call to
// memcmp costs more than the comparison, and it comes at every section start.
bool SameShortText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

std::string TagFromName(std::string_view listed_name) {
  if (platform::CharacterCount(listed_name) < 6) return {};
  return platform::Characters(listed_name, 5, 4);
}

std::string SectionDateText(int year, std::string_view tag) {
  const std::size_t characters = platform::CharacterCount(tag);
  std::string text = std::to_string(year);
  text += '/';
  text += platform::Characters(tag, characters - std::min<std::size_t>(characters, 2), 2);
  text += '/';
  text += platform::Characters(tag, 0, 2);
  return text;
}

SectionScanner::SectionScanner(ByteStream& input, std::string_view listed_name,
                               std::function<int()> today_year, WalkReporter* reporter)
    : input_(input),
      reader_(input),
      listed_name_(listed_name),
      today_year_(std::move(today_year)),
      reporter_(reporter) {}

// A failed read is the input's status, not bytes passed over.
void SectionScanner::Report(std::uint64_t bytes, std::uint64_t offset, std::string_view reason) {
  if (reporter_ != nullptr && bytes > 0 && input_.status().ok()) {
    reporter_->Unread(bytes, offset, reason);
  }
}

ScanStep SectionScanner::Next() {
  for (;;) {
    switch (state_) {
      case State::kHeader:
        if (group_sections_ && !first_scan_) {
          if (std::optional<ScanStep> step = ScanSections()) return *step;
        }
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
  const auto header = reader_.View(header_offset_, kHeaderSize);
  // A file that ends inside a header's tag takes its tag from the name too.
  const bool whole_tag = header.size() >= kHeaderTagOffset + kHeaderTagSize;
  const auto tag_bytes = whole_tag ? header.subspan(kHeaderTagOffset, kHeaderTagSize)
                                   : std::span<const std::uint8_t>{};
  const bool tag_from_name = !(whole_tag && AllDigits(tag_bytes));
  tag_ = {};
  record_offset_ = header_offset_ + kHeaderSize;
  if (!tag_from_name) {
    for (std::uint8_t b : tag_bytes) tag_.push_back(static_cast<char>(b));
  } else {
    for (char c : TagFromName(listed_name_)) tag_.push_back(c);
  }
  // Only a file's first header may be missing: the file then starts with
  // records. Going back to the start from a later header would meet the
  // same header again and never end.
  if (tag_from_name && first_scan_) {
    record_offset_ = 0;
  } else if (header.size() < kHeaderSize) {
    Report(header.size(), header_offset_, "a header cut off by the end of the file");
  } else if (tag_from_name) {
    Report(header.size(), header_offset_, "a header without a day and month");
  }
  first_scan_ = false;
  // Sections of one day follow one another in many files; their date is
  // worked out once.
  const int year = TodayYear();
  if (!date_year_ || year != *date_year_ || !SameShortText(tag_.view(), date_tag_.view())) {
    date_ = MakeSectionDate(SectionDateText(year, tag_.view()));
    date_year_ = year;
    date_tag_ = tag_;
  }
  state_ = State::kRecords;
  ScanStep step;
  step.kind = ScanStep::Kind::kSection;
  step.tag = tag_.view();
  step.tag_from_name = tag_from_name;
  return step;
}

int SectionScanner::TodayYear() {
  if (!asked_year_) return today_year_();
  return *std::exchange(asked_year_, std::nullopt);
}

// Takes the sections from header_offset_ on that keep the current tag and
// date and whose whole header is held; stops before any other header, which
// ScanHeader then reads as it reads every header. The year asked for the
// header it stops at is kept for it: the year is asked once a header.
std::optional<ScanStep> SectionScanner::ScanSections() {
  const auto bytes = reader_.ViewFrom(header_offset_, kHeaderSize);
  sections_.clear();
  // Room for the date rules of as many records as the bytes could hold, taken
  // once rather than asked for at every section.
  if (takes_day_before_.size() < bytes.size() / kRecordSize) {
    takes_day_before_.resize(bytes.size() / kRecordSize);
  }
  // A header of the current tag has the tag's bytes, and they are digits when
  // the tag's own are.
  const bool tag_has_digits =
      tag_.size() == kHeaderTagSize &&
      AllDigits(std::span<const std::uint8_t, kHeaderTagSize>(
          reinterpret_cast<const std::uint8_t*>(tag_.view().data()), kHeaderTagSize));
  std::size_t flags = 0;
  std::size_t at = 0;  // of the next header in `bytes`
  for (;;) {
    if (!tag_has_digits || bytes.size() - at < kHeaderSize) break;
    const auto tag_bytes = bytes.subspan(at + kHeaderTagOffset).first<kHeaderTagSize>();
    if (std::memcmp(tag_bytes.data(), tag_.view().data(), kHeaderTagSize) != 0) break;
    const int year = TodayYear();
    if (year != *date_year_) {
      asked_year_ = year;
      break;
    }
    std::size_t next = at + kHeaderSize;
    const std::uint64_t first = header_offset_ + next;
    bool hour19_seen = false;
    bool marker = false;
    const std::size_t first_flag = flags;
    for (; bytes.size() - next >= kRecordSize; next += kRecordSize) {
      const CallRecord record = bytes.subspan(next).first<kRecordSize>();
      if ((marker = IsSectionMarker(record))) break;
      takes_day_before_[flags++] = TakesDayBefore(record, hour19_seen);
    }
    sections_.push_back({first, flags - first_flag});
    at = next;
    if (!marker) {
      // The section goes on past what is held, as a kRecords step.
      record_offset_ = header_offset_ + next;
      hour19_seen_ = hour19_seen;
      state_ = State::kRecords;
      break;
    }
  }
  if (sections_.empty()) return std::nullopt;
  ScanStep step;
  step.kind = ScanStep::Kind::kSections;
  step.tag = tag_.view();
  step.offset = header_offset_;
  step.records = bytes.first(at);
  step.takes_day_before = std::span(takes_day_before_).first(flags);
  step.sections = sections_;
  if (state_ == State::kHeader) {
    header_offset_ += at;
    hour19_seen_ = false;
  }
  return step;
}

// Hands over the whole records that are held from record_offset_ on, up to
// the next section's header; nothing when that header comes first. A short
// read at the end of the file holds no record, only what is left of one.
std::optional<ScanStep> SectionScanner::ScanRecords() {
  const auto bytes = reader_.ViewFrom(record_offset_, kRecordSize);
  const std::size_t held = bytes.size() / kRecordSize;
  if (held == 0) {
    Report(bytes.size(), record_offset_, "a tail shorter than a record");
    state_ = State::kEnd;
    return ScanStep{};
  }
  takes_day_before_.resize(held);
  // The flags and the hour-19 state are kept in locals over the loop: the
  // compiler cannot tell that a flag's byte store leaves the members alone,
  // and would read them again at every record.
  const std::span<std::uint8_t> flags(takes_day_before_);
  bool hour19_seen = hour19_seen_;
  std::size_t count = 0;
  for (; count < held; ++count) {
    const CallRecord record = bytes.subspan(count * kRecordSize).first<kRecordSize>();
    if (IsSectionMarker(record)) break;
    flags[count] = TakesDayBefore(record, hour19_seen);
  }
  hour19_seen_ = hour19_seen;
  if (count < held) {
    header_offset_ = record_offset_ + count * kRecordSize;
    hour19_seen_ = false;
    state_ = State::kHeader;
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
