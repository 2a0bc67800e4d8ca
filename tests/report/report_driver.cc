// The report tests' driver: records as a test states them, handed to a
// consumer as a run would hand them.
#include "report/report_driver.h"

namespace varnel::testing {
namespace {

void SetGroup(std::uint32_t id, SlotValue& slot) {
  if (id == 0) {
    // Group 0 goes out as empty text, because as a number it would look like a real group with the
    // id 0.
    slot.SetText("");
  } else {
    slot.SetNumber(id);
  }
}

RecordValues ValuesOf(const ReportRecord& record) {
  RecordValues values;
  values[FieldId::kDate].SetText(record.date);
  values[FieldId::kTime].SetText(record.time);
  values[FieldId::kCallingNumber].SetText(record.calling);
  values[FieldId::kCalledNumber].SetText(record.called);
  values[FieldId::kDuration].SetNumber(record.duration);
  values[FieldId::kUnits].SetNumber(record.units);
  // The one stated count fills both unit fields, so a consumer that reads either sees the same
  // figure.
  values[FieldId::kAlternateUnits].SetNumber(record.units);
  SetGroup(record.outgoing, values[FieldId::kOutgoingGroup]);
  SetGroup(record.incoming, values[FieldId::kIncomingGroup]);
  return values;
}

}  // namespace

// The first call that fails ends the drive with its status, and no later call, not even EndFile or
// Finish, is made.
Status DriveConsumer(RecordConsumer& consumer, const std::vector<std::string>& files,
                     const std::vector<ReportSection>& sections,
                     const std::vector<ReportRecord>& records) {
  RecordEncoder* encoders[] = {&consumer.NewEncoder(), &consumer.NewEncoder()};
  std::size_t next = 0;
  if (Status s = consumer.Start(); !s.ok()) return s;
  for (std::uint32_t file = 0; file < files.size(); ++file) {
    if (Status s = consumer.StartFile({files[file], files[file], file}); !s.ok()) return s;
    for (std::size_t section = 0; section < sections.size(); ++section) {
      // `section` counts through the whole list, not within one file, and a record's `section`
      // must name that place. A section whose file_index matches no file is passed over with its
      // records.
      if (sections[section].file_index != file) continue;
      if (Status s = consumer.StartSection(sections[section].tag, sections[section].date);
          !s.ok()) {
        return s;
      }
      for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].section != section) continue;
        RecordBuffer encoded;
        // The first position figure follows the record's place in the whole list (90, 138, 186),
        // so it differs for each record.
        const DecodedRecord decoded{ValuesOf(records[i]), {90 + 48 * i, file, 0, section}, {}, {}};
        // `next` runs on across sections and files, so the encoders alternate over the whole
        // drive.
        encoders[next++ % 2]->Encode(RecordRun::Decoded({&decoded, 1}), encoded);
        if (Status s = consumer.Take(encoded.view(), 1); !s.ok()) return s;
      }
    }
    if (Status s = consumer.EndFile(Status::Ok()); !s.ok()) return s;
  }
  return consumer.Finish();
}

}  // namespace varnel::testing
