// The caller's side of the pipeline for the sections that a scan step hands
// over at once, as a file of many short sections gives them.
#include <algorithm>

#include "run/record_batch.h"
#include "run/record_pipeline.h"

namespace varnel {

// Each section's mark carries its records, and the marks of a batch share
// their texts and date: a section costs an item and the copy of its records.
// A section that does not fit in the batch being filled takes the way of
// any other.
Status RecordPipeline::SubmitSections(const ScanStep& step, const SectionDate& date) {
  if (failed_) return failure();
  std::size_t flag = 0;
  const RecordBatch* shared_in = nullptr;  // the batch whose texts `shared` holds
  PipelineItem shared;
  for (const ScanSection& section : step.sections) {
    const auto records = step.records_of(section);
    const auto flags = step.takes_day_before.subspan(flag, section.count);
    flag += section.count;
    RecordBatch* batch = workers_.empty() ? nullptr : Filling();
    if (batch == nullptr || batch->item_count == kBatchItems ||
        batch->record_count + section.count > kBatchRecords) {
      shared_in = nullptr;
      if (Status status = SubmitSection(step.tag, records, flags, section.offset, date);
          !status.ok()) {
        return status;
      }
      continue;
    }
    if (shared_in != batch) {
      batch->SetTexts(shared, step.tag, date.text);
      shared.date = static_cast<std::uint32_t>(DateIndex(*batch, date));
      shared_in = batch;
    }
    ++section_count_;
    new_date_ = section.count == 0;
    PipelineItem& mark = batch->NextItem();
    mark = shared;
    mark.kind = PipelineItem::Kind::kSection;
    mark.file_index = file_index_;
    mark.first = static_cast<std::uint32_t>(batch->record_count);
    mark.count = static_cast<std::uint32_t>(section.count);
    mark.offset = section.offset;
    mark.section_index = section_count_ - 1;
    std::copy(
        records.begin(), records.end(),
        batch->records.begin() + static_cast<std::ptrdiff_t>(batch->record_count * kRecordSize));
    std::copy(flags.begin(), flags.end(),
              batch->takes_day_before.begin() + static_cast<std::ptrdiff_t>(batch->record_count));
    batch->record_count += section.count;
    if (batch->record_count == kBatchRecords) {
      shared_in = nullptr;
      if (Status status = Flush(); !status.ok()) return status;
    }
  }
  return Status::Ok();
}

Status RecordPipeline::SubmitSection(std::string_view tag, std::span<const std::uint8_t> records,
                                     std::span<const std::uint8_t> flags, std::uint64_t offset,
                                     const SectionDate& date) {
  if (Status status = StartSection(tag, date.text); !status.ok()) return status;
  if (records.empty()) return Status::Ok();
  ScanStep step;
  step.kind = ScanStep::Kind::kRecords;
  step.records = records;
  step.takes_day_before = flags;
  step.offset = offset;
  return Submit(step, date);
}

// Sections of one day share their date.
std::size_t RecordPipeline::DateIndex(RecordBatch& batch, const SectionDate& date) {
  const bool same_date =
      batch.date_count > 0 && batch.dates[batch.date_count - 1].text == date.text;
  return same_date ? batch.date_count - 1 : batch.AddDate(date);
}

}  // namespace varnel
