#include "run/record_pipeline.h"

#include <algorithm>
#include <string>

#include "platform/processors.h"

namespace varnel {
namespace {

// Large enough that handing a batch over costs little against its work, small
// enough that the batches in flight stay a few megabytes.
constexpr std::size_t kBatchRecords = 4096;

}  // namespace

// Records to decode, or a mark for the consumers.
struct RecordPipeline::Batch {
  enum class Kind { kRecords, kFileStart, kSection, kFileEnd };

  Kind kind = Kind::kRecords;
  // kFileStart: listed name and path; kSection: tag and date text.
  std::string first_text;
  std::string second_text;
  std::uint32_t file_index = 0;
  Status read;  // kFileEnd
  // kRecords: the caller's bytes, until CopyInput points them at the batch's
  // own, and where the first of them lies.
  std::span<const std::uint8_t> records;
  std::span<const std::uint8_t> takes_day_before;
  std::uint64_t offset = 0;
  std::uint64_t section_index = 0;
  SectionDate date;
  std::vector<RecordBuffer> encoded;  // one per consumer
  std::uint64_t passed = 0;
  bool done = false;

  void CopyInput() {
    own_records.assign(records.begin(), records.end());
    own_flags.assign(takes_day_before.begin(), takes_day_before.end());
    records = own_records;
    takes_day_before = own_flags;
  }

 private:
  std::vector<std::uint8_t> own_records;
  std::vector<std::uint8_t> own_flags;
};

RecordPipeline::RecordPipeline(AreaCodeOption area_code, const RecordFilter& filter,
                               std::span<RecordConsumer* const> consumers, unsigned workers)
    : area_code_(area_code),
      filter_(filter),
      consumers_(consumers.begin(), consumers.end()),
      max_in_flight_(2 * std::size_t{workers} + 2) {
  encoders_.resize(std::size_t{workers} + 1);
  for (Encoders& encoders : encoders_) {
    for (RecordConsumer* consumer : consumers_) encoders.push_back(&consumer->NewEncoder());
  }
  if (workers == 0) return;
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
  std::unique_ptr<Batch> batch = TakeSpare();
  if (batch == nullptr) return failure();
  file_index_ = file.file_index;
  batch->kind = Batch::Kind::kFileStart;
  batch->first_text = file.listed_name;
  batch->second_text = file.path;
  batch->file_index = file.file_index;
  return Queue(std::move(batch));
}

Status RecordPipeline::StartSection(std::string_view tag, std::string_view date_text) {
  std::unique_ptr<Batch> batch = TakeSpare();
  if (batch == nullptr) return failure();
  ++section_count_;
  batch->kind = Batch::Kind::kSection;
  batch->first_text = tag;
  batch->second_text = date_text;
  return Queue(std::move(batch));
}

Status RecordPipeline::EndFile(const Status& read) {
  std::unique_ptr<Batch> batch = TakeSpare();
  if (batch == nullptr) return failure();
  batch->kind = Batch::Kind::kFileEnd;
  batch->read = read;
  return Queue(std::move(batch));
}

// A mark needs no work: it waits in line for the records before it.
Status RecordPipeline::Queue(std::unique_ptr<Batch> batch) {
  if (workers_.empty()) return DeliverNow(std::move(batch));
  {
    const std::lock_guard lock(mutex_);
    batch->done = true;
    in_order_.push_back(std::move(batch));
  }
  done_.notify_one();
  return failure();
}

Status RecordPipeline::Submit(const ScanStep& step, const SectionDate& date) {
  for (std::size_t first = 0; first < step.record_count(); first += kBatchRecords) {
    const std::size_t count = std::min(kBatchRecords, step.record_count() - first);
    std::unique_ptr<Batch> batch = TakeSpare();
    if (batch == nullptr) return failure();
    batch->kind = Batch::Kind::kRecords;
    batch->records = step.records.subspan(first * kRecordSize, count * kRecordSize);
    batch->takes_day_before = step.takes_day_before.subspan(first, count);
    batch->offset = step.offset + first * kRecordSize;
    batch->file_index = file_index_;
    batch->section_index = section_count_ == 0 ? 0 : section_count_ - 1;
    batch->date = date;
    if (workers_.empty()) {
      // Done before the caller reads on, so the caller's bytes serve as they are.
      Process(*batch, encoders_.back(), values_);
      if (Status status = DeliverNow(std::move(batch)); !status.ok()) return status;
      continue;
    }
    {
      const std::lock_guard lock(mutex_);
      queue_.push_back(batch.get());
      in_order_.push_back(std::move(batch));
      ++uncopied_;
    }
    work_.notify_one();
  }
  return failure();
}

Status RecordPipeline::DeliverNow(std::unique_ptr<Batch> batch) {
  Status status = Deliver(*batch);
  if (status.ok()) records_taken_ += batch->passed;
  spare_.push_back(std::move(batch));
  if (!status.ok()) Fail(status);
  return status;
}

Status RecordPipeline::Deliver(const Batch& batch) const {
  for (std::size_t i = 0; i < consumers_.size(); ++i) {
    RecordConsumer& consumer = *consumers_[i];
    Status status;
    switch (batch.kind) {
      case Batch::Kind::kRecords:
        status = consumer.Take(batch.encoded[i].view(), batch.passed);
        break;
      case Batch::Kind::kFileStart:
        status = consumer.StartFile({batch.first_text, batch.second_text, batch.file_index});
        break;
      case Batch::Kind::kSection:
        status = consumer.StartSection(batch.first_text, batch.second_text);
        break;
      case Batch::Kind::kFileEnd:
        status = consumer.EndFile(batch.read);
        break;
    }
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

// Waits for room among the batches in flight, and gives a batch to fill;
// nothing once a consumer has failed.
std::unique_ptr<RecordPipeline::Batch> RecordPipeline::TakeSpare() {
  std::unique_lock lock(mutex_);
  moved_.wait(lock, [this] { return failed_ || in_order_.size() < max_in_flight_; });
  if (failed_) return nullptr;
  std::unique_ptr<Batch> batch;
  if (spare_.empty()) {
    batch = std::make_unique<Batch>();
  } else {
    batch = std::move(spare_.back());
    spare_.pop_back();
  }
  batch->done = false;
  batch->passed = 0;
  return batch;
}

void RecordPipeline::ReleaseInput() {
  std::unique_lock lock(mutex_);
  moved_.wait(lock, [this] { return uncopied_ == 0; });
}

Status RecordPipeline::Drain() {
  std::unique_lock lock(mutex_);
  moved_.wait(lock, [this] { return in_order_.empty() && !committing_; });
  return failure_;
}

std::uint64_t RecordPipeline::records_taken() const {
  const std::lock_guard lock(mutex_);
  return records_taken_;
}

Status RecordPipeline::failure() const {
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
    Batch& batch = *queue_.front();
    queue_.pop_front();
    lock.unlock();
    // The copy frees the caller's bytes for the scanner's next read.
    batch.CopyInput();
    lock.lock();
    --uncopied_;
    moved_.notify_all();
    if (!failed_) {
      lock.unlock();
      Process(batch, encoders, values);
      lock.lock();
    }
    batch.done = true;
    done_.notify_one();
  }
}

// Hands the batches to the consumers in their order, each once it is done.
void RecordPipeline::Commit() {
  std::unique_lock lock(mutex_);
  for (;;) {
    done_.wait(lock,
               [this] { return stopping_ || (!in_order_.empty() && in_order_.front()->done); });
    if (in_order_.empty() || !in_order_.front()->done) return;
    std::unique_ptr<Batch> batch = std::move(in_order_.front());
    in_order_.pop_front();
    if (!failed_) {
      committing_ = true;
      lock.unlock();
      Status status = Deliver(*batch);
      lock.lock();
      committing_ = false;
      if (status.ok()) {
        records_taken_ += batch->passed;
      } else if (!failed_) {
        failure_ = std::move(status);
        failed_ = true;
      }
    }
    spare_.push_back(std::move(batch));
    moved_.notify_all();
  }
}

void RecordPipeline::Process(Batch& batch, const Encoders& encoders, RecordValues& values) const {
  batch.encoded.resize(encoders.size());
  for (RecordBuffer& buffer : batch.encoded) buffer.Clear();
  batch.passed = 0;
  RecordPlace place{0, batch.file_index, batch.section_index};
  for (std::size_t i = 0; i < batch.takes_day_before.size(); ++i) {
    const CallRecord record = batch.records.subspan(i * kRecordSize).first<kRecordSize>();
    DecodeCallRecord(record, batch.date.For(batch.takes_day_before[i] != 0), area_code_, values);
    if (!RecordPasses(values, filter_)) continue;
    place.offset = batch.offset + i * kRecordSize;
    for (std::size_t c = 0; c < encoders.size(); ++c) {
      encoders[c]->Encode(values, place, batch.encoded[c]);
    }
    ++batch.passed;
  }
}

}  // namespace varnel
