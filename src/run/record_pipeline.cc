// The pipeline's threads and the caller's side of it: the marks and records
// of a walk go into batches, which are handed on once full.
#include "run/record_pipeline.h"

#include <algorithm>
#include <string>

#include "platform/processors.h"
#include "platform/signal_mask.h"
#include "run/record_batch.h"

namespace varnel {

RecordPipeline::RecordPipeline(const std::optional<std::string>& area_code,
                               const std::optional<RecordFilter>& filter,
                               std::span<RecordConsumer* const> consumers, unsigned workers)
    : area_code_text_(area_code),
      area_code_{area_code_text_.has_value(),
                 area_code_text_ ? std::string_view(*area_code_text_) : std::string_view()},
      filter_(filter),
      consumers_(consumers.begin(), consumers.end()),
      max_in_flight_(std::max(std::size_t{workers} + 2, kMinBatchesInFlight)) {
  // With no worker the caller's thread encodes.
  for (unsigned i = 0; i < std::max(workers, 1u); ++i) {
    auto& encoders = encoders_.emplace_back(std::make_unique<BatchEncoders>());
    for (RecordConsumer* consumer : consumers_) {
      encoders->encoders.push_back(&consumer->NewEncoder());
    }
  }
  each_section_ = std::any_of(consumers_.begin(), consumers_.end(), [](RecordConsumer* consumer) {
    return consumer->NeedsRepeatedSectionStarts();
  });
  if (workers == 0) return;
  // Signals are for the caller's thread, whose read they may break off.
  const platform::SignalsBlocked blocked;
  for (unsigned i = 0; i < workers; ++i) {
    workers_.emplace_back([this, i] { Work(*encoders_[i]); });
  }
  committer_ = std::thread([this] { Commit(); });
}

RecordPipeline::~RecordPipeline() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // Nothing more reaches the consumers, and nothing queued is worked on.
    failed_ = true;
  }
  work_.notify_all();
  done_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  if (committer_.joinable()) committer_.join();
}

unsigned RecordPipeline::DefaultWorkers() {
  // The processors the process may run on, not those of the machine: under
  // taskset, or on a busy machine given one core, a worker per machine core
  // would only take turns with the others.
  const unsigned processors = platform::UsableProcessors();
  return processors <= 1 ? 0 : std::min(processors - 1, 8u);
}

Status RecordPipeline::StartFile(const ConsumedFile& file) {
  PipelineItem* mark = AddMark();
  if (mark == nullptr) return failure();
  file_index_ = file.file_index;
  exchange_index_ = file.exchange_index;
  mark->kind = PipelineItem::Kind::kFileStart;
  mark->file_index = file.file_index;
  mark->exchange = file.exchange_index;
  filling_->SetTexts(*mark, file.listed_name, file.path, file.exchange);
  return Status::Ok();
}

Status RecordPipeline::StartSection(std::string_view tag, std::string_view date_text) {
  PipelineItem* mark = AddMark();
  if (mark == nullptr) return failure();
  ++section_count_;
  new_section_ = true;
  mark->kind = PipelineItem::Kind::kSection;
  BeginItem(*mark, current_section());
  filling_->SetTexts(*mark, tag, date_text);
  return Status::Ok();
}

Status RecordPipeline::EndFile(const Status& read, std::optional<std::uint64_t> bytes_read) {
  PipelineItem* mark = AddMark();
  if (mark == nullptr) return failure();
  mark->kind = PipelineItem::Kind::kFileEnd;
  mark->read_failed = !read.ok();
  mark->bytes_read = bytes_read;
  filling_->SetTexts(*mark, read.message());
  return Status::Ok();
}

Status RecordPipeline::Submit(const ScanStep& step, const SectionDate& date,
                              const LentBlock& block) {
  if (failed_) return failure();
  if (step.kind != ScanStep::Kind::kSections) {
    return AddRecords(step.records, step.takes_day_before, step.offset, date, block);
  }
  // The sections share one item, and so one mark, as far as the batch takes
  // them; a batch that fills up hands the rest to the next.
  const std::span<const ScanSection> sections = step.sections;
  std::size_t flag = 0;
  for (std::size_t next = 0; next < sections.size();) {
    RecordBatch* batch = Filling();
    if (batch != nullptr && batch->full()) {
      if (Status status = Flush(); !status.ok()) return status;
      continue;
    }
    if (batch == nullptr) return failure();
    PipelineItem& item = GroupedItem(*batch, step.tag, date, next == 0);
    // As many whole sections as the batch has room for go in at once: a file
    // of many short sections gives nearly all of its sections so.
    std::size_t end = next;
    std::size_t records = 0;
    while (end < sections.size() && batch->section_count + (end - next) < kBatchItems &&
           batch->record_count + records + sections[end].count <= kBatchRecords) {
      records += sections[end++].count;
    }
    if (end == next) {
      // A section the batch has no room for starts here, and its records
      // run on into the next batches.
      batch->NewSection(item);
      ++section_count_;
      new_section_ = true;
      const std::size_t count = sections[next].count;
      if (Status status = AddRecords(step.records_of(sections[next]),
                                     step.takes_day_before.subspan(flag, count),
                                     sections[next].offset, date, block);
          !status.ok()) {
        return status;
      }
      flag += count;
      ++next;
      continue;
    }
    if (block != nullptr) batch->Hold(block);
    for (std::size_t k = next; k < end; ++k) {
      SectionRecords& section = batch->NewSection(item);
      section.offset = sections[k].offset;
      const std::span<const std::uint8_t> bytes = step.records_of(sections[k]);
      section.records = {block != nullptr ? bytes.data() : Place(*batch, bytes, nullptr),
                         bytes.size()};
    }
    const auto flags = step.takes_day_before.subspan(flag, records);
    std::copy(flags.begin(), flags.end(),
              batch->takes_day_before.begin() + static_cast<std::ptrdiff_t>(batch->record_count));
    batch->record_count += records;
    section_count_ += end - next;
    new_section_ = false;
    flag += records;
    next = end;
  }
  return Status::Ok();
}

PipelineItem& RecordPipeline::GroupedItem(RecordBatch& batch, std::string_view tag,
                                          const SectionDate& date, bool first) {
  PipelineItem* last = batch.last_item();
  if (!first && last != nullptr && last->kind == PipelineItem::Kind::kSections) return *last;
  PipelineItem& item = batch.NextItem();
  item.kind = PipelineItem::Kind::kSections;
  BeginItem(item, section_count_);
  item.date = static_cast<std::uint32_t>(DateIndex(batch, date));
  item.flags = static_cast<std::uint32_t>(batch.record_count);
  batch.SetTexts(item, tag, date.text);
  return item;
}

const std::uint8_t* RecordPipeline::Place(RecordBatch& batch, std::span<const std::uint8_t> records,
                                          const LentBlock& block) {
  if (block != nullptr) {
    batch.Hold(block);
    return records.data();
  }
  std::uint8_t* room = batch.copy_room();
  std::copy(records.begin(), records.end(), room);
  batch.copied += records.size() / kRecordSize;
  return room;
}

Status RecordPipeline::AddRecords(std::span<const std::uint8_t> records,
                                  std::span<const std::uint8_t> takes_day_before,
                                  std::uint64_t offset, const SectionDate& date,
                                  const LentBlock& block) {
  const std::size_t count = takes_day_before.size();
  for (std::size_t done = 0; done < count;) {
    RecordBatch* batch = Filling();
    if (batch == nullptr) return failure();
    if (batch->full()) {
      if (Status status = Flush(); !status.ok()) return status;
      continue;
    }
    const std::size_t take = std::min(count - done, kBatchRecords - batch->record_count);
    const std::uint8_t* bytes =
        Place(*batch, records.subspan(done * kRecordSize, take * kRecordSize), block);
    SectionRecords& section = SectionFor(*batch, offset + done * kRecordSize, bytes, date);
    section.records = std::span(section.records.data() == nullptr ? bytes : section.records.data(),
                                section.records.size() + take * kRecordSize);
    std::copy_n(takes_day_before.begin() + static_cast<std::ptrdiff_t>(done), take,
                batch->takes_day_before.begin() + static_cast<std::ptrdiff_t>(batch->record_count));
    batch->record_count += take;
    done += take;
  }
  return Status::Ok();
}

SectionRecords& RecordPipeline::SectionFor(RecordBatch& batch, std::uint64_t offset,
                                           const std::uint8_t* bytes, const SectionDate& date) {
  PipelineItem* last = batch.last_item();
  if (new_section_) {
    new_section_ = false;
    if (last != nullptr && last->kind == PipelineItem::Kind::kSection) {
      last->date = static_cast<std::uint32_t>(DateIndex(batch, date));
      last->flags = static_cast<std::uint32_t>(batch.record_count);
      SectionRecords& section = batch.NewSection(*last);
      section.offset = offset;
      return section;
    }
    if (last != nullptr && last->kind == PipelineItem::Kind::kSections) {
      SectionRecords& section = batch.sections[last->first + last->count - 1];
      section.offset = offset;
      return section;
    }
  } else if (last != nullptr && last->has_records() && last->count > 0) {
    SectionRecords& section = batch.sections[last->first + last->count - 1];
    const bool follows_on = section.offset + section.records.size() == offset &&
                            section.records.data() + section.records.size() == bytes &&
                            last->section_index + last->count - 1 == current_section();
    if (follows_on) return section;
  }
  PipelineItem& run = batch.NextItem();
  run.kind = PipelineItem::Kind::kRecords;
  BeginItem(run, current_section());
  run.date = static_cast<std::uint32_t>(DateIndex(batch, date));
  run.flags = static_cast<std::uint32_t>(batch.record_count);
  SectionRecords& section = batch.NewSection(run);
  section.offset = offset;
  return section;
}

Status RecordPipeline::Submit(const SourceRecord& record) {
  for (;;) {
    RecordBatch* batch = Filling();
    if (batch == nullptr) return failure();
    if (batch->full()) {
      if (Status status = Flush(); !status.ok()) return status;
      continue;
    }
    PipelineItem& item = CarriedItem(*batch);
    batch->Carry(record);
    ++item.carried_count;
    return Status::Ok();
  }
}

PipelineItem& RecordPipeline::CarriedItem(RecordBatch& batch) {
  PipelineItem* last = batch.last_item();
  const auto start_carrying = [&](PipelineItem& item) -> PipelineItem& {
    item.is_carried = true;
    item.carried = static_cast<std::uint32_t>(batch.carried_count);
    item.carried_count = 0;
    batch.NewSection(item);
    return item;
  };
  if (new_section_) {
    new_section_ = false;
    if (last != nullptr && last->kind == PipelineItem::Kind::kSection) {
      return start_carrying(*last);
    }
  } else if (last != nullptr && last->is_carried && last->section_index == current_section()) {
    return *last;
  }
  PipelineItem& run = batch.NextItem();
  run.kind = PipelineItem::Kind::kRecords;
  BeginItem(run, current_section());
  return start_carrying(run);
}

void RecordPipeline::BeginItem(PipelineItem& item, std::uint64_t section_index) const {
  item.file_index = file_index_;
  item.exchange = exchange_index_;
  item.is_carried = false;
  item.count = 0;
  item.section_index = section_index;
}

Status RecordPipeline::Drain() {
  if (Status status = Flush(); !status.ok()) return status;
  std::unique_lock lock(mutex_);
  moved_.wait(lock, [this] { return in_order_.empty() && !committing_; });
  return failure_;
}

std::uint64_t RecordPipeline::records_taken() const {
  const std::lock_guard lock(mutex_);
  return records_taken_;
}

RecordBatch* RecordPipeline::Filling() {
  if (filling_ == nullptr) filling_ = TakeSpare();
  return filling_.get();
}

PipelineItem* RecordPipeline::AddMark() {
  if (failed_) return nullptr;
  RecordBatch* batch = Filling();
  if (batch != nullptr && batch->full()) {
    if (!Flush().ok()) return nullptr;
    batch = Filling();
  }
  return batch == nullptr ? nullptr : &batch->NextItem();
}

Status RecordPipeline::Flush() {
  if (filling_ == nullptr || filling_->item_count == 0) return failure();
  if (workers_.empty()) {
    Process(*filling_, *encoders_.front());
    std::uint64_t taken = 0;
    Status status = Deliver(*filling_, &taken);
    {
      const std::lock_guard lock(mutex_);
      records_taken_ += taken;
    }
    if (!status.ok()) Fail(std::move(status));
    filling_->blocks.clear();
    spare_.push_back(std::move(filling_));
    return failure();
  }
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(filling_.get());
    in_order_.push_back(std::move(filling_));
  }
  work_.notify_one();
  return failure();
}

// Waits for room among the batches in flight, and gives an empty batch to
// fill; nothing once a consumer has failed.
std::unique_ptr<RecordBatch> RecordPipeline::TakeSpare() {
  std::unique_lock lock(mutex_);
  moved_.wait(lock, [this] { return failed_ || in_order_.size() < max_in_flight_; });
  if (failed_) return nullptr;
  std::unique_ptr<RecordBatch> batch;
  if (spare_.empty()) {
    batch = std::make_unique<RecordBatch>();
  } else {
    batch = std::move(spare_.back());
    spare_.pop_back();
  }
  batch->Clear();
  return batch;
}

Status RecordPipeline::failure() const {
  if (!failed_) return Status::Ok();
  const std::lock_guard lock(mutex_);
  return failure_;
}

void RecordPipeline::Fail(Status status) {
  const std::lock_guard lock(mutex_);
  if (!failed_) failure_ = std::move(status);
  failed_ = true;
}

void RecordPipeline::Work(BatchEncoders& encoders) {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    RecordBatch& batch = *queue_.front();
    queue_.pop_front();
    if (!failed_) {
      lock.unlock();
      Process(batch, encoders);
      lock.lock();
    }
    batch.done = true;
    // Only the oldest batch lets the committer go on.
    if (in_order_.front().get() == &batch) done_.notify_one();
  }
}

// Hands the batches to the consumers in their order, each once it is done.
void RecordPipeline::Commit() {
  std::unique_lock lock(mutex_);
  for (;;) {
    done_.wait(lock,
               [this] { return stopping_ || (!in_order_.empty() && in_order_.front()->done); });
    if (in_order_.empty() || !in_order_.front()->done) return;
    std::unique_ptr<RecordBatch> batch = std::move(in_order_.front());
    in_order_.pop_front();
    if (!failed_) {
      committing_ = true;
      lock.unlock();
      std::uint64_t taken = 0;
      Status status = Deliver(*batch, &taken);
      lock.lock();
      committing_ = false;
      records_taken_ += taken;
      if (!status.ok() && !failed_) {
        failure_ = std::move(status);
        failed_ = true;
      }
    }
    // The reader takes its blocks back as soon as they are delivered.
    batch->blocks.clear();
    spare_.push_back(std::move(batch));
    moved_.notify_all();
  }
}

// Sections of one day share their date.
std::size_t RecordPipeline::DateIndex(RecordBatch& batch, const SectionDate& date) {
  const bool same_date =
      batch.date_count > 0 && batch.dates[batch.date_count - 1].text == date.text;
  return same_date ? batch.date_count - 1 : batch.AddDate(date);
}

}  // namespace varnel
