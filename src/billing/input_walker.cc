// WalkInputFile turns the section scanner's steps into section starts and
// records decoded one at a time.
#include "billing/input_walker.h"

#include "billing/section_scanner.h"

namespace varnel {

// Drives the scanner until kEnd, whose scanner status is the normal result; an action returning
// false leaves at once with the input's own status. The caller's `values` is refilled for each
// record, so `on_record` must copy whatever it wants to keep.
Status WalkInputFile(ByteStream& input, std::string_view listed_name, const WalkOptions& options,
                     RecordValues& values, const SectionStartAction& on_section,
                     const RecordAction& on_record) {
  SectionScanner scanner(input, listed_name, options.today_year, options.reporter);
  for (;;) {
    const ScanStep step = scanner.Next();
    switch (step.kind) {
      case ScanStep::Kind::kSection:
        if (!on_section(step.tag)) return input.status();
        break;
      case ScanStep::Kind::kRecords:
        for (std::size_t i = 0; i < step.record_count(); ++i) {
          DecodeCallRecord(step.record(i), scanner.date().For(step.takes_day_before[i] != 0),
                           options.area_code, values);
          if (!on_record(values)) return input.status();
        }
        break;
      // Several sections in one step share its tag and the scanner's date, yet each is announced
      // separately, even one with no records.
      case ScanStep::Kind::kSections: {
        // Runs on across the sections, since takes_day_before is indexed by record over the whole
        // step: with counts 3 and 2, the second section uses flags 3 and 4.
        std::size_t flag = 0;
        for (const ScanSection& section : step.sections) {
          if (!on_section(step.tag)) return input.status();
          const auto records = step.records_of(section);
          for (std::size_t i = 0; i < section.count; ++i, ++flag) {
            DecodeCallRecord(records.subspan(i * kRecordSize).first<kRecordSize>(),
                             scanner.date().For(step.takes_day_before[flag] != 0),
                             options.area_code, values);
            if (!on_record(values)) return input.status();
          }
        }
        break;
      }
      case ScanStep::Kind::kEnd:
        return scanner.status();
    }
  }
}

}  // namespace varnel
