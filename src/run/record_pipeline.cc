#include "run/record_pipeline.h"

#include <algorithm>
#include <string>

#include "platform/processors.h"
#include "platform/signal_mask.h"
#include "run/record_batch.h"

namespace varnel {

RecordPipeline::RecordPipeline(AreaCodeOption area_code, const RecordFilter& filter,
                               std::span<RecordConsumer* const> consumers, unsigned workers)
    : area_code_(area_code),
      filter_(filter),
      consumers_(consumers.begin(), consumers.end()),
      max_in_flight_(std::max(std::size_t{workers} + 2, kMinBatchesInFlight)),
      encoded_(consumers.size()) {
  encoders_.resize(std::size_t{workers} + 1);
  for (Encoders& encoders : encoders_) {
    for (RecordConsumer* consumer : consumers_) encoders.push_back(&consumer->NewEncoder());
  }
  // A filter needs the decoded values of every record, so then every encoder
  // takes those. Settled once here, not asked again for each record.
  for (RecordEncoder* encoder : encoders_.back()) {
    const bool bytes = !filter_.on && encoder->EncodesRecordBytes();
    takes_bytes_.push_back(bytes);
    if (!bytes) needs_values_ = true;
  }
  each_section_ = std::any_of(consumers_.begin(), consumers_.end(), [](RecordConsumer* consumer) {
    return consumer->NeedsRepeatedSectionStarts();
  });
  if (workers == 0) return;
  // Signals are for the caller's thread, whose read they may break off.
  const platform::SignalsBlocked blocked;
  for (unsigned i = 0; i < workers; ++i) {
    workers_.emplace_back([this, i] { Work(encoders_[i]); });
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
  if (failed_) return failure();
  file_index_ = file.file_index;
  if (workers_.empty()) {
    Status status;
    for (RecordConsumer* consumer : consumers_) {
      if (status = consumer->StartFile(file); !status.ok()) break;
    }
    return Now(std::move(status));
  }
  PipelineItem* mark = AddMark();
  if (mark == nullptr) return failure();
  mark->kind = PipelineItem::Kind::kFileStart;
  filling_->SetTexts(*mark, file.listed_name, file.path);
  mark->file_index = file.file_index;
  return Status::Ok();
}

Status RecordPipeline::StartSection(std::string_view tag, std::string_view date_text) {
  if (failed_) return failure();
  ++section_count_;
  new_date_ = true;
  if (workers_.empty()) {
    // At every section start of a file of many short ones: no Status is
    // moved on the way when all goes well.
    for (RecordConsumer* consumer : consumers_) {
      if (Status status = consumer->StartSection(tag, date_text); !status.ok()) {
        return Now(std::move(status));
      }
    }
    return Status::Ok();
  }
  PipelineItem* mark = AddMark();
  if (mark == nullptr) return failure();
  mark->kind = PipelineItem::Kind::kSection;
  mark->count = 0;
  filling_->SetTexts(*mark, tag, date_text);
  return Status::Ok();
}

Status RecordPipeline::EndFile(const Status& read) {
  if (failed_) return failure();
  if (workers_.empty()) {
    Status status;
    for (RecordConsumer* consumer : consumers_) {
      if (status = consumer->EndFile(read); !status.ok()) break;
    }
    return Now(std::move(status));
  }
  PipelineItem* mark = AddMark();
  if (mark == nullptr) return failure();
  mark->kind = PipelineItem::Kind::kFileEnd;
  mark->read_failed = !read.ok();
  filling_->SetTexts(*mark, read.message());
  return Status::Ok();
}

Status RecordPipeline::Submit(const ScanStep& step, const SectionDate& date,
                              const LentBlock& block) {
  if (failed_) return failure();
  if (workers_.empty()) return SubmitNow(step, date);
  const std::size_t count = step.record_count();
  const std::uint64_t section_index = section_count_ == 0 ? 0 : section_count_ - 1;
  for (std::size_t done = 0; done < count;) {
    RecordBatch* batch = Filling();
    if (batch == nullptr) return failure();
    if (batch->item_count == kBatchItems || batch->all_records() == kBatchRecords) {
      if (Status status = Flush(); !status.ok()) return status;
      continue;
    }
    // A new run of records, unless this one goes on from the last, as a
    // section cut by the scanner's reads does. The first run of a section
    // goes into its mark, when the mark is in this batch.
    const std::uint64_t offset = step.offset + done * kRecordSize;
    const std::uint8_t* bytes =
        block != nullptr ? step.records.data() + done * kRecordSize : batch->copy_room();
    PipelineItem* run = batch->item_count > 0 ? &batch->items[batch->item_count - 1] : nullptr;
    const bool opens_mark =
        run != nullptr && new_date_ && run->kind == PipelineItem::Kind::kSection;
    const bool goes_on = run != nullptr && !new_date_ && run->has_records() &&
                         run->offset + run->count * kRecordSize == offset &&
                         run->bytes + run->count * kRecordSize == bytes &&
                         run->section_index == section_index;
    if (!goes_on) {
      const std::size_t date_index = DateIndex(*batch, date);
      new_date_ = false;
      if (!opens_mark) {
        run = &batch->NextItem();
        run->kind = PipelineItem::Kind::kRecords;
      }
      run->first = static_cast<std::uint32_t>(batch->record_count);
      run->count = 0;
      run->date = static_cast<std::uint32_t>(date_index);
      run->offset = offset;
      run->bytes = bytes;
      run->file_index = file_index_;
      run->section_index = section_index;
    }
    const std::size_t take = std::min(count - done, kBatchRecords - batch->all_records());
    if (block != nullptr) {
      batch->Hold(block);
    } else {
      std::copy_n(step.records.begin() + static_cast<std::ptrdiff_t>(done * kRecordSize),
                  take * kRecordSize, batch->copy_room());
    }
    std::copy_n(step.takes_day_before.begin() + static_cast<std::ptrdiff_t>(done), take,
                batch->takes_day_before.begin() + static_cast<std::ptrdiff_t>(batch->record_count));
    batch->record_count += take;
    run->count += static_cast<std::uint32_t>(take);
    done += take;
    if (batch->all_records() == kBatchRecords) {
      if (Status status = Flush(); !status.ok()) return status;
    }
  }
  return Status::Ok();
}

// With no worker the step's records are encoded from the caller's bytes as
// they are, and handed on before the caller reads on.
Status RecordPipeline::SubmitNow(const ScanStep& step, const SectionDate& date) {
  // A batch's worth at a time, so that the lines in hand stay as few as a
  // worker's.
  for (std::size_t first = 0; first < step.record_count(); first += kBatchRecords) {
    const std::size_t count = std::min(kBatchRecords, step.record_count() - first);
    for (RecordBuffer& buffer : encoded_) buffer.Clear();
    const RecordPlace place{step.offset + first * kRecordSize, file_index_,
                            section_count_ == 0 ? 0 : section_count_ - 1};
    const std::uint64_t passed =
        Encode(step.records.subspan(first * kRecordSize, count * kRecordSize),
               step.takes_day_before.subspan(first, count), date, place, encoders_.back(), encoded_,
               values_);
    if (Status status = TakeNow(passed); !status.ok()) return status;
  }
  return Status::Ok();
}

Status RecordPipeline::TakeNow(std::uint64_t passed) {
  if (passed == 0) return Status::Ok();
  for (std::size_t c = 0; c < consumers_.size(); ++c) {
    if (Status status = consumers_[c]->Take(encoded_[c].view(), passed); !status.ok()) {
      return Now(std::move(status));
    }
  }
  taken_now_ += passed;
  return Status::Ok();
}

Status RecordPipeline::Now(Status status) {
  if (!status.ok()) Fail(status);
  return status;
}

Status RecordPipeline::Drain() {
  if (Status status = Flush(); !status.ok()) return status;
  std::unique_lock lock(mutex_);
  moved_.wait(lock, [this] { return in_order_.empty() && !committing_; });
  return failure_;
}

std::uint64_t RecordPipeline::records_taken() const {
  const std::lock_guard lock(mutex_);
  return records_taken_ + taken_now_;
}

RecordBatch* RecordPipeline::Filling() {
  if (filling_ == nullptr) filling_ = TakeSpare();
  return filling_.get();
}

PipelineItem* RecordPipeline::AddMark() {
  RecordBatch* batch = Filling();
  if (batch != nullptr && batch->item_count == kBatchItems) {
    if (!Flush().ok()) return nullptr;
    batch = Filling();
  }
  return batch == nullptr ? nullptr : &batch->NextItem();
}

Status RecordPipeline::Flush() {
  if (filling_ == nullptr || filling_->item_count == 0) return failure();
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

void RecordPipeline::Work(const Encoders& encoders) {
  RecordValues values;
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    RecordBatch& batch = *queue_.front();
    queue_.pop_front();
    if (!failed_) {
      lock.unlock();
      Process(batch, encoders, values);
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
      Status status = Deliver(*batch, taken);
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

void RecordPipeline::Process(RecordBatch& batch, const Encoders& encoders,
                             RecordValues& values) const {
  const std::size_t consumers = encoders.size();
  batch.encoded.resize(consumers);
  for (RecordBuffer& buffer : batch.encoded) buffer.Clear();
  batch.ends.resize(batch.item_count * consumers);
  batch.passed.resize(batch.item_count);
  const std::span<const std::uint8_t> flags = batch.takes_day_before;
  for (std::size_t i = 0; i < batch.item_count; ++i) {
    const PipelineItem& item = batch.items[i];
    batch.passed[i] = 0;
    if (item.kind == PipelineItem::Kind::kSections) {
      batch.passed[i] = static_cast<std::uint32_t>(ProcessSections(batch, item, encoders, values));
    }
    if (item.has_records() && item.count > 0) {
      batch.passed[i] = static_cast<std::uint32_t>(
          Encode(std::span(item.bytes, std::size_t{item.count} * kRecordSize),
                 flags.subspan(item.first, item.count), batch.dates[item.date], item.place(),
                 encoders, batch.encoded, values));
    }
    for (std::size_t c = 0; c < consumers; ++c) {
      batch.ends[i * consumers + c] = batch.encoded[c].view().size();
    }
  }
}

std::uint64_t RecordPipeline::Encode(std::span<const std::uint8_t> records,
                                     std::span<const std::uint8_t> takes_day_before,
                                     const SectionDate& date, RecordPlace place,
                                     const Encoders& encoders, std::span<RecordBuffer> encoded,
                                     RecordValues& values) const {
  // Encoder by encoder: each keeps its own tables in the caches over the span.
  for (std::size_t c = 0; c < encoders.size(); ++c) {
    if (!takes_bytes_[c]) continue;
    encoders[c]->EncodeRecordsBytes(records, takes_day_before, date, area_code_, place, encoded[c]);
  }
  if (!needs_values_) return takes_day_before.size();
  return EncodeValues(records, takes_day_before, date, place, encoders, encoded, values);
}

std::uint64_t RecordPipeline::EncodeValues(std::span<const std::uint8_t> records,
                                           std::span<const std::uint8_t> takes_day_before,
                                           const SectionDate& date, RecordPlace place,
                                           const Encoders& encoders,
                                           std::span<RecordBuffer> encoded,
                                           RecordValues& values) const {
  const std::uint64_t first_offset = place.offset;
  std::uint64_t passed = 0;
  for (std::size_t i = 0; i < takes_day_before.size(); ++i) {
    const CallRecord record = records.subspan(i * kRecordSize).first<kRecordSize>();
    DecodeCallRecord(record, date.For(takes_day_before[i] != 0), area_code_, values);
    // A run without a filter spares each record the call that would pass it.
    if (filter_.on && !RecordPasses(values, filter_)) continue;
    place.offset = first_offset + i * kRecordSize;
    for (std::size_t c = 0; c < encoders.size(); ++c) {
      if (!takes_bytes_[c]) encoders[c]->Encode(values, place, encoded[c]);
    }
    ++passed;
  }
  return passed;
}

}  // namespace varnel
