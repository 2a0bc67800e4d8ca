// Tests of the section scanner's grouped sections: the sections of one day come
// as one step and walk as the sections one at a time do.
#include "billing/section_scanner.h"

#include <gtest/gtest.h>

#include <string>

#include "billing/memory_stream.h"
#include "billing_file.h"

namespace varnel {
namespace {

using testing::BillingFile;
using testing::CallFields;

// Adds its lines to the same string that Walked fills, so a report of unread bytes stands between
// the records where it came and its place is compared too. The string is the caller's and must
// outlive the reporter.
class TextReporter final : public WalkReporter {
 public:
  explicit TextReporter(std::string& text) : text_(text) {}
  void Unread(std::uint64_t bytes, std::uint64_t offset, std::string_view reason) override {
    text_ += "unread " + std::to_string(bytes) + " at " + std::to_string(offset) + ": ";
    text_ += reason;
    text_ += '\n';
  }

 private:
  std::string& text_;
};

void Record(std::uint64_t offset, bool takes_day_before, std::string& text) {
  text += std::to_string(offset) + (takes_day_before ? " before\n" : "\n");
}

// Every section start with its tag and date, every record with its offset and
// date rule and every byte passed over, in the order the walk meets them;
// last, how often the year was asked.
std::string Walked(const BillingFile& file, bool grouped, int year_changes_after) {
  std::string text;
  int asked = 0;
  // Gives 2004 for the first year_changes_after calls and 2005 from then on: with 1, the second
  // call already gets 2005. The count goes into the result, so grouping may not change how often
  // the year is asked.
  const auto year = [&] { return ++asked > year_changes_after ? 2005 : 2004; };
  TextReporter reporter(text);
  MemoryStream stream(file.bytes());
  SectionScanner scanner(stream, "TGCBR1407", year, &reporter);
  if (grouped) scanner.GroupSections();
  for (ScanStep step = scanner.Next(); step.kind != ScanStep::Kind::kEnd; step = scanner.Next()) {
    // One start text serves a whole step: the sections grouped in it share the tag and the date,
    // so it is written again before each of them.
    std::string start = "[";
    start.append(step.tag).append(" ").append(scanner.date().text).append("]\n");
    switch (step.kind) {
      case ScanStep::Kind::kSection:
        text += start;
        break;
      case ScanStep::Kind::kRecords:
        for (std::size_t i = 0; i < step.record_count(); ++i) {
          Record(step.offset + i * kRecordSize, step.takes_day_before[i] != 0, text);
        }
        break;
      case ScanStep::Kind::kSections: {
        // The step has one run of flags for its sections together, so the index goes on from
        // section to section: with counts 1 and 2, the second section uses flags 1 and 2. At the
        // end it must equal the number of flags.
        std::size_t flag = 0;
        for (const ScanSection& section : step.sections) {
          text += start;
          EXPECT_EQ(step.records_of(section).size(), section.count * kRecordSize);
          for (std::size_t i = 0; i < section.count; ++i) {
            Record(section.offset + i * kRecordSize, step.takes_day_before[flag++] != 0, text);
          }
        }
        EXPECT_EQ(flag, step.takes_day_before.size());
        break;
      }
      case ScanStep::Kind::kEnd:
        break;
    }
  }
  EXPECT_TRUE(scanner.status().ok());
  return text + "asked " + std::to_string(asked);
}

CallFields At(std::uint8_t hour) {
  CallFields fields;
  fields.clock = {hour, 0, 0};
  return fields;
}

TEST(SectionScannerTest, GroupedSectionsWalkAsOneSectionAtATime) {
  BillingFile tiny;
  for (int i = 0; i < 9000; ++i) tiny.Header("1507").Record(At(static_cast<std::uint8_t>(i % 24)));
  BillingFile days;
  // Two headers of 1507 follow each 1607, so a group has to end where the tag changes, and each
  // section has a late hour on both sides of its hour 19.
  for (int i = 0; i < 300; ++i) {
    days.Header(i % 3 == 0 ? "1607" : "1507").Record(At(21)).Record(At(19)).Record(At(22));
  }
  BillingFile empty_sections;
  empty_sections.Header("1507").Header("1507").Record(At(20)).Header("1507").Header("1507");
  BillingFile no_day;
  no_day.Header("1507").Record().Header("1507").Header("15x7").Record(At(23)).Header("1507");
  no_day.Record();
  BillingFile cut_off;
  cut_off.Header("1507").Record().Header("1507").Record().Header("1507").TruncateBy(20);
  BillingFile no_first_header;
  // Records stand before the first header, whose tag 1407 is the same as the one in the file name.
  no_first_header.Records(3).Header("1407").Record(At(21)).Header("1407").Record();
  BillingFile short_tail;
  short_tail.Header("1507").Records(2).Header("1507").Record().TruncateBy(7);
  const struct {
    const char* name;
    const BillingFile& file;
    int year_changes_after;
  } cases[] = {
      {"tiny sections over more than a block", tiny, 1 << 30},
      {"a year that changes among them", tiny, 4000},
      {"a year that changes at once", days, 1},
      {"two tags", days, 1 << 30},
      {"sections without records", empty_sections, 1 << 30},
      {"a header without a day", no_day, 1 << 30},
      {"a header cut off", cut_off, 1 << 30},
      {"no first header", no_first_header, 1 << 30},
      {"a short tail", short_tail, 1 << 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string one_at_a_time = Walked(c.file, false, c.year_changes_after);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on a failure, thousands
    // of lines for the larger files.
    EXPECT_TRUE(Walked(c.file, true, c.year_changes_after) == one_at_a_time);
  }
}

TEST(SectionScannerTest, GroupsTheSectionsOfOneDay) {
  BillingFile file;
  for (int i = 0; i < 1000; ++i) file.Header("1507").Record();
  MemoryStream stream(file.bytes());
  SectionScanner scanner(stream, "x", [] { return 2004; });
  scanner.GroupSections();
  int steps = 0;
  std::size_t sections = 0;
  for (ScanStep step = scanner.Next(); step.kind != ScanStep::Kind::kEnd; step = scanner.Next()) {
    ++steps;
    // The first section comes as a step of its own kind and is not counted here, so 1000 headers
    // give 999.
    if (step.kind == ScanStep::Kind::kSections) sections += step.sections.size();
  }
  // The first section and its records; then the others at once.
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(sections, 999u);
}

}  // namespace
}  // namespace varnel
