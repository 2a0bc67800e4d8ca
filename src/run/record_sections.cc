// The caller's side of the pipeline for the sections that a scan step hands
// over at once, as a file of many short sections gives them.
#include <algorithm>
#include <span>
#include <vector>

#include "run/record_batch.h"
#include "run/record_pipeline.h"

namespace varnel {
namespace {

template <typename T>
void Append(std::vector<T>& to, std::size_t& size, std::span<const T> from) {
  if (to.size() < size + from.size()) to.resize(size + from.size());
  std::copy(from.begin(), from.end(), to.begin() + static_cast<std::ptrdiff_t>(size));
  size += from.size();
}

}  // namespace

// The sections go into the batch being filled as one item, their bytes left
// in the reader's block that the batch holds; the worker encodes their
// records and the committer tells their starts, so that a section costs the
// caller's thread next to nothing. A section too long for any batch takes the
// way of any other.
Status RecordPipeline::SubmitSections(const ScanStep& step, const SectionDate& date,
                                      const LentBlock& block) {
  if (failed_) return failure();
  if (workers_.empty() && !each_section_) return SubmitSectionsNow(step, date);
  if (workers_.empty() || block == nullptr) {
    return SubmitEachSection(step, step.sections, 0, date, block);
  }
  const std::span<const ScanSection> sections = step.sections;
  std::size_t flag = 0;
  for (std::size_t next = 0; next < sections.size();) {
    RecordBatch* batch = Filling();
    if (batch == nullptr) return failure();
    std::size_t end = next;
    std::size_t records = 0;
    while (end < sections.size() && batch->section_count + (end - next) < kBatchItems &&
           batch->all_records() + records + sections[end].count <= kBatchRecords) {
      records += sections[end++].count;
    }
    if (end == next || batch->item_count == kBatchItems) {
      if (batch->item_count > 0) {
        if (Status status = Flush(); !status.ok()) return status;
        continue;
      }
      if (Status status = SubmitEachSection(step, sections.subspan(next, 1), flag, date, block);
          !status.ok()) {
        return status;
      }
      flag += sections[next++].count;
      continue;
    }
    batch->Hold(block);
    AddSections(*batch, step, sections.subspan(next, end - next), flag, records, date);
    flag += records;
    next = end;
    if (batch->all_records() == kBatchRecords || batch->section_count == kBatchItems) {
      if (Status status = Flush(); !status.ok()) return status;
    }
  }
  return Status::Ok();
}

void RecordPipeline::AddSections(RecordBatch& batch, const ScanStep& step,
                                 std::span<const ScanSection> sections, std::size_t flag,
                                 std::size_t records, const SectionDate& date) {
  PipelineItem& item = batch.NextItem();
  item.kind = PipelineItem::Kind::kSections;
  batch.SetTexts(item, step.tag, date.text);
  item.date = static_cast<std::uint32_t>(DateIndex(batch, date));
  item.file_index = file_index_;
  item.first = static_cast<std::uint32_t>(batch.section_count);
  item.count = static_cast<std::uint32_t>(sections.size());
  item.flags = static_cast<std::uint32_t>(batch.section_flag_count);
  item.offset = sections.front().offset;
  item.section_index = section_count_;
  item.bytes = step.records.data() + (sections.front().offset - step.offset);
  Append(batch.sections, batch.section_count, sections);
  Append(batch.section_flags, batch.section_flag_count,
         step.takes_day_before.subspan(flag, records));
  section_count_ += sections.size();
  new_date_ = true;
}

// With no worker, and no consumer to be told of each section, the sections
// are one start and their records' lines are handed on a batch's worth at a
// time, as one long section's are.
Status RecordPipeline::SubmitSectionsNow(const ScanStep& step, const SectionDate& date) {
  if (Status status = StartSection(step.tag, date.text); !status.ok()) return status;
  std::uint64_t passed = 0;
  std::size_t records = 0;  // encoded since the last Take
  const auto take = [&]() -> Status {
    Status status = TakeNow(passed);
    for (RecordBuffer& buffer : encoded_) buffer.Clear();
    passed = 0;
    records = 0;
    return status;
  };
  for (RecordBuffer& buffer : encoded_) buffer.Clear();
  std::size_t flag = 0;
  for (std::size_t k = 0; k < step.sections.size(); ++k) {
    const ScanSection& section = step.sections[k];
    if (k > 0) ++section_count_;
    const RecordPlace place{section.offset, file_index_, section_count_ - 1};
    passed += Encode(step.records_of(section), step.takes_day_before.subspan(flag, section.count),
                     date, place, encoders_.back(), encoded_, values_);
    flag += section.count;
    records += section.count;
    if (records < kBatchRecords) continue;
    if (Status status = take(); !status.ok()) return status;
  }
  return take();
}

// Encodes the records of a kSections item, encoder by encoder as Encode
// does, and keeps for each section, when a consumer is told of each, what
// passed and where the consumers' encoded bytes end.
std::uint64_t RecordPipeline::ProcessSections(RecordBatch& batch, const PipelineItem& item,
                                              const Encoders& encoders,
                                              RecordValues& values) const {
  const std::size_t consumers = encoders.size();
  if (each_section_) {
    batch.section_passed.resize(batch.section_count);
    batch.section_ends.resize(batch.section_count * consumers);
  }
  const auto sections = std::span(batch.sections).subspan(item.first, item.count);
  const auto flags = std::span(batch.section_flags).first(batch.section_flag_count);
  const SectionDate& date = batch.dates[item.date];
  const auto records_of = [&item](const ScanSection& section) {
    return std::span(item.bytes + (section.offset - item.offset), section.count * kRecordSize);
  };
  const auto place_of = [&](std::size_t k) {
    return RecordPlace{sections[k].offset, item.file_index, item.section_index + k};
  };
  const auto end_of = [&](std::size_t k, std::size_t c) -> std::size_t& {
    return batch.section_ends[(item.first + k) * consumers + c];
  };
  // Record by record over all the sections at once: a section of one record
  // costs no more than the record itself.
  for (std::size_t c = 0; c < consumers; ++c) {
    if (!takes_bytes_[c]) continue;
    RecordEncoder& encoder = *encoders[c];
    RecordBuffer& out = batch.encoded[c];
    std::size_t flag = item.flags;
    for (std::size_t k = 0; k < sections.size(); ++k) {
      const std::uint8_t* record = records_of(sections[k]).data();
      for (std::size_t i = 0; i < sections[k].count; ++i, ++flag, record += kRecordSize) {
        const RecordPlace place{sections[k].offset + i * kRecordSize, item.file_index,
                                item.section_index + k};
        encoder.EncodeRecordBytes(CallRecord(record, kRecordSize), date.For(flags[flag] != 0),
                                  area_code_, place, out);
      }
      if (each_section_) end_of(k, c) = out.view().size();
    }
  }
  std::uint64_t passed = 0;
  std::size_t flag = item.flags;
  for (std::size_t k = 0; k < sections.size(); ++k) {
    const std::size_t count = sections[k].count;
    const std::uint64_t section_passed =
        needs_values_ ? EncodeValues(records_of(sections[k]), flags.subspan(flag, count), date,
                                     place_of(k), encoders, batch.encoded, values)
                      : count;
    flag += count;
    passed += section_passed;
    if (!each_section_) continue;
    batch.section_passed[item.first + k] = static_cast<std::uint32_t>(section_passed);
    for (std::size_t c = 0; c < consumers; ++c) {
      if (!takes_bytes_[c]) end_of(k, c) = batch.encoded[c].view().size();
    }
  }
  return passed;
}

Status RecordPipeline::SubmitEachSection(const ScanStep& step,
                                         std::span<const ScanSection> sections, std::size_t flag,
                                         const SectionDate& date, const LentBlock& block) {
  for (const ScanSection& section : sections) {
    const auto records = step.records_of(section);
    const auto flags = step.takes_day_before.subspan(flag, section.count);
    flag += section.count;
    if (Status status = SubmitSection(step.tag, records, flags, section.offset, date, block);
        !status.ok()) {
      return status;
    }
  }
  return Status::Ok();
}

Status RecordPipeline::SubmitSection(std::string_view tag, std::span<const std::uint8_t> records,
                                     std::span<const std::uint8_t> flags, std::uint64_t offset,
                                     const SectionDate& date, const LentBlock& block) {
  if (Status status = StartSection(tag, date.text); !status.ok()) return status;
  if (records.empty()) return Status::Ok();
  ScanStep step;
  step.kind = ScanStep::Kind::kRecords;
  step.records = records;
  step.takes_day_before = flags;
  step.offset = offset;
  return Submit(step, date, block);
}

// Sections of one day share their date.
std::size_t RecordPipeline::DateIndex(RecordBatch& batch, const SectionDate& date) {
  const bool same_date =
      batch.date_count > 0 && batch.dates[batch.date_count - 1].text == date.text;
  return same_date ? batch.date_count - 1 : batch.AddDate(date);
}

}  // namespace varnel
