#include "run/record_pipeline.h"

#include <algorithm>

namespace varnel {
namespace {

// Large enough that handing a batch over costs little against its work, small
// enough that the batches in flight stay a few megabytes.
constexpr std::size_t kBatchRecords = 4096;

}  // namespace

// Records to decode, or a section start.
struct RecordPipeline::Batch {
  bool section_start = false;
  std::string tag;
  // The caller's bytes, until CopyInput points them at the batch's own.
  std::span<const std::uint8_t> records;
  std::span<const std::uint8_t> takes_day_before;
  SectionDate date;
  std::vector<char> lines;
  std::size_t lines_size = 0;
  std::uint64_t line_count = 0;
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
                               const LineWriter& writer, unsigned workers, LinesSink lines_sink,
                               SectionSink section_sink)
    : area_code_(area_code),
      filter_(filter),
      writer_(writer),
      lines_sink_(std::move(lines_sink)),
      section_sink_(std::move(section_sink)),
      max_in_flight_(2 * std::size_t{workers} + 2) {
  if (workers == 0) return;
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  committer_ = std::thread([this] { Commit(); });
}

RecordPipeline::~RecordPipeline() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    // Nothing more reaches the sink, and nothing queued is worked on.
    failed_ = true;
  }
  work_.notify_all();
  done_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  if (committer_.joinable()) committer_.join();
}

unsigned RecordPipeline::DefaultWorkers() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors <= 1 ? 0 : std::min(processors - 1, 8u);
}

bool RecordPipeline::Submit(const ScanStep& step, const SectionDate& date) {
  for (std::size_t first = 0; first < step.record_count(); first += kBatchRecords) {
    const std::size_t count = std::min(kBatchRecords, step.record_count() - first);
    std::unique_ptr<Batch> batch = TakeSpare();
    if (batch == nullptr) return false;
    batch->records = step.records.subspan(first * kRecordSize, count * kRecordSize);
    batch->takes_day_before = step.takes_day_before.subspan(first, count);
    batch->section_start = false;
    batch->date = date;
    if (workers_.empty()) {
      // Done before the caller reads on, so the caller's bytes serve as they are.
      Process(*batch, values_);
      if (!SinkNow(std::move(batch))) return false;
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
  const std::lock_guard lock(mutex_);
  return !failed_;
}

bool RecordPipeline::SubmitSection(std::string_view tag) {
  std::unique_ptr<Batch> batch = TakeSpare();
  if (batch == nullptr) return false;
  batch->section_start = true;
  batch->tag = tag;
  if (workers_.empty()) return SinkNow(std::move(batch));
  {
    const std::lock_guard lock(mutex_);
    batch->done = true;
    in_order_.push_back(std::move(batch));
  }
  done_.notify_one();
  return true;
}

bool RecordPipeline::SinkNow(std::unique_ptr<Batch> batch) {
  Status status = Sink(*batch);
  spare_.push_back(std::move(batch));
  if (status.ok()) return true;
  Fail(std::move(status));
  return false;
}

Status RecordPipeline::Sink(const Batch& batch) const {
  if (batch.section_start) return section_sink_(batch.tag);
  return lines_sink_(std::string_view(batch.lines.data(), batch.lines_size), batch.line_count);
}

// Waits for room among the batches in flight, and gives a batch to fill;
// nothing once the sink has failed.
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
  return batch;
}

void RecordPipeline::ReleaseInput() {
  std::unique_lock lock(mutex_);
  moved_.wait(lock, [this] { return uncopied_ == 0; });
}

bool RecordPipeline::Drain() {
  std::unique_lock lock(mutex_);
  moved_.wait(lock, [this] { return in_order_.empty() && !committing_; });
  return !failed_;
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

void RecordPipeline::Work() {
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
      Process(batch, values);
      lock.lock();
    }
    batch.done = true;
    done_.notify_one();
  }
}

// Hands the batches to the sink in their order, each once it is done.
void RecordPipeline::Commit() {
  std::unique_lock lock(mutex_);
  for (;;) {
    done_.wait(lock,
               [this] { return stopping_ || (!in_order_.empty() && in_order_.front()->done); });
    if (in_order_.empty() || !in_order_.front()->done) return;
    std::unique_ptr<Batch> batch = std::move(in_order_.front());
    in_order_.pop_front();
    Status status;
    if (!failed_) {
      committing_ = true;
      lock.unlock();
      status = Sink(*batch);
      lock.lock();
      committing_ = false;
    }
    if (!status.ok() && !failed_) {
      failure_ = std::move(status);
      failed_ = true;
    }
    spare_.push_back(std::move(batch));
    moved_.notify_all();
  }
}

void RecordPipeline::Process(Batch& batch, RecordValues& values) const {
  batch.lines_size = 0;
  batch.line_count = 0;
  for (std::size_t i = 0; i < batch.takes_day_before.size(); ++i) {
    const CallRecord record = batch.records.subspan(i * kRecordSize).first<kRecordSize>();
    DecodeCallRecord(record, batch.date.For(batch.takes_day_before[i] != 0), area_code_, values);
    if (!RecordPasses(values, filter_)) continue;
    const std::size_t room = writer_.Room(values);
    if (batch.lines.size() < batch.lines_size + room) {
      batch.lines.resize(std::max(2 * batch.lines.size(), batch.lines_size + room));
    }
    batch.lines_size += writer_.Build(values, std::span(batch.lines).subspan(batch.lines_size));
    ++batch.line_count;
  }
}

}  // namespace varnel
