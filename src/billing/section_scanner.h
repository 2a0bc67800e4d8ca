// The section scanner: finds a billing file's day sections and records, and the
// part of the date rule that depends on their order.
#ifndef VARNEL_BILLING_SECTION_SCANNER_H_
#define VARNEL_BILLING_SECTION_SCANNER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "billing/block_reader.h"
#include "billing/byte_stream.h"
#include "billing/fixed_text.h"
#include "billing/record_decode.h"
#include "billing/record_layout.h"
#include "billing/walk_reporter.h"
#include "platform/characters.h"
#include "platform/status.h"

namespace varnel {

// Where the records of one section of a kSections step lie.
struct ScanSection {
  std::uint64_t offset = 0;  // of its first record in the file
  std::size_t count = 0;     // of its records, none or more
};

// One step of a billing file's walk: a section start, a run of call records
// of the current section, several whole sections of the current section's
// tag and date (only when asked for, see GroupSections), or the end of the
// file.
struct ScanStep {
  enum class Kind { kSection, kRecords, kSections, kEnd };

  Kind kind = Kind::kEnd;
  std::string_view tag;  // kSection and kSections
  // kSection: the header had no day and month, or there was none, and the
  // tag came from the file's name.
  bool tag_from_name = false;
  // kRecords: whole records, kRecordSize bytes each, one after the other.
  // kSections: the file's bytes from `offset` on, the sections' headers
  // among them. Both: for each record, in order, whether it is dated the day
  // before its section's date.
  std::span<const std::uint8_t> records;
  std::span<const std::uint8_t> takes_day_before;
  std::uint64_t offset = 0;  // kRecords: of the first record in the file
  // kSections: each section in order, its header before its records; the
  // last may go on in the next steps.
  std::span<const ScanSection> sections;

  // kRecords only.
  std::size_t record_count() const { return records.size() / kRecordSize; }
  CallRecord record(std::size_t i) const {
    return records.subspan(i * kRecordSize).first<kRecordSize>();
  }
  // The records of one of the sections of a kSections step.
  std::span<const std::uint8_t> records_of(const ScanSection& section) const {
    return records.subspan(static_cast<std::size_t>(section.offset - offset),
                           section.count * kRecordSize);
  }
};

// A tag is four characters; one taken from a file name may have characters of
// several bytes.
inline constexpr std::size_t kMaxTagBytes = kHeaderTagSize * platform::kMaxCharacterBytes;

// Finds the day sections and call records of a billing file, from its first
// byte to its end, and everything about them that depends on their order:
// section tags and dates, and the hour-19 part of the date rule. What is left
// of a record's decoding depends on the record alone.
class SectionScanner {
 public:
  // `listed_name` is the file's name without its directory; a file that does
  // not open with a header takes its first tag from it. `today_year` is asked
  // at every section start. `reporter`, when there is one, is told of the
  // bytes that are passed over.
  SectionScanner(ByteStream& input, std::string_view listed_name, std::function<int()> today_year,
                 WalkReporter* reporter = nullptr);

  // The spans of a step stay valid until the next call.
  ScanStep Next();
  // The block that the last step's bytes lie in: held, they stay valid past
  // the next call, on any thread.
  LentBlock LendStepBytes() { return reader_.Lend(); }

  // From now on, the sections that follow one another with the tag and date
  // of the current one, and whose headers are held at once, come as one
  // kSections step: a file of many short sections is walked in few steps.
  void GroupSections() { group_sections_ = true; }

  // The date of the current section.
  const SectionDate& date() const { return date_; }
  // The input's read status, once Next has told the end.
  Status status() const { return input_.status(); }

 private:
  ScanStep ScanHeader();
  std::optional<ScanStep> ScanSections();
  std::optional<ScanStep> ScanRecords();
  int TodayYear();
  void Report(std::uint64_t bytes, std::uint64_t offset, std::string_view reason);

  ByteStream& input_;
  BlockReader reader_;
  std::string_view listed_name_;
  std::function<int()> today_year_;
  WalkReporter* reporter_;
  enum class State { kHeader, kRecords, kEnd } state_ = State::kHeader;
  bool first_scan_ = true;
  bool group_sections_ = false;
  // The year asked for the header at header_offset_ and not used yet.
  std::optional<int> asked_year_;
  bool hour19_seen_ = false;
  std::uint64_t header_offset_ = 0;
  std::uint64_t record_offset_ = 0;
  FixedText<kMaxTagBytes> tag_;
  SectionDate date_;
  // The year and tag date_ was made of.
  std::optional<int> date_year_;
  FixedText<kMaxTagBytes> date_tag_;
  std::vector<std::uint8_t> takes_day_before_;
  std::vector<ScanSection> sections_;
};

// Characters 6 to 9 of the listed name: fewer when it is shorter, none when it
// has fewer than six. Characters are counted as the system counts those of
// a file name (see platform/characters.h), so a name's letters are never cut
// in two.
std::string TagFromName(std::string_view listed_name);

// The year, "/", the tag's last two characters, "/", its first two: YYYY/MM/DD
// for a tag DDMM. Characters are cut as TagFromName cuts them.
std::string SectionDateText(int year, std::string_view tag);

}  // namespace varnel

#endif  // VARNEL_BILLING_SECTION_SCANNER_H_
