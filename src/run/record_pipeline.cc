#include "run/record_pipeline.h"

#include <algorithm>
#include <string>

#include "platform/processors.h"
#include "platform/signal_mask.h"

namespace varnel {
namespace {

// Large enough that handing a batch on, and the wake-ups that go with it,
// cost little against its work, and that the lines of a batch go to the file
// as they are, without a copy into the file's own buffer; small enough that
// the batches in flight (one a worker, the one being filled and the one being
// delivered) stay within about 20 MiB, their lines included.
constexpr std::size_t kBatchRecords = 8192;
// A batch of marks and short runs of records, as a file of many short
// sections gives, is handed on after this many of them.
constexpr std::size_t kBatchItems = 4096;

}  // namespace

// A run of consecutive records of one section, or a mark for the consumers.
// Kept small and free of storage of its own: a file of many short sections
// makes two items a record.
struct RecordPipeline::Item {
  enum class Kind { kRecords, kFileStart, kSection, kFileEnd };

  Kind kind = Kind::kRecords;
  // kRecords: the batch's records from `first` on, of its date `date`, the
  // first of them at `place`; how many of them passed the filter.
  std::size_t first = 0;
  std::size_t count = 0;
  std::size_t date = 0;
  RecordPlace place;
  std::uint64_t passed = 0;
  // Marks: the batch's texts from `text` on. kFileStart: listed name and
  // path; kSection: tag and date text; kFileEnd: the read status's message,
  // when it failed.
  std::size_t text = 0;
  std::uint32_t file_index = 0;
  bool read_failed = false;  // kFileEnd
};

// Records and marks in their order. The batch holds its own copy of the
// records, so that the scanner reads on into its own buffer at once.
struct RecordPipeline::Batch {
  std::vector<std::uint8_t> records;  // room for kBatchRecords
  std::vector<std::uint8_t> takes_day_before;
  std::size_t record_count = 0;
  // Items, dates and texts are kept with their storage from one use to the
  // next.
  std::vector<Item> items;
  std::size_t item_count = 0;
  std::vector<SectionDate> dates;
  std::size_t date_count = 0;
  std::vector<std::string> texts;
  std::size_t text_count = 0;
  std::vector<RecordBuffer> encoded;  // one per consumer
  // For each item and consumer, the end of what the consumer's encoder had
  // appended after it.
  std::vector<std::size_t> ends;
  bool done = false;

  Batch() : records(kBatchRecords * kRecordSize), takes_day_before(kBatchRecords) {}

  std::span<const Item> used_items() const { return std::span(items).first(item_count); }
  Item& NextItem() {
    if (item_count == items.size()) items.emplace_back();
    return items[item_count++];
  }
  std::size_t AddDate(const SectionDate& date) {
    if (date_count == dates.size()) dates.emplace_back();
    dates[date_count] = date;
    return date_count++;
  }
  std::size_t AddText(std::string_view text) {
    if (text_count == texts.size()) texts.emplace_back();
    texts[text_count] = text;
    return text_count++;
  }
  std::string_view text(std::size_t i) const { return texts[i]; }
  void Clear() {
    record_count = 0;
    item_count = 0;
    date_count = 0;
    text_count = 0;
    done = false;
  }
};

RecordPipeline::RecordPipeline(AreaCodeOption area_code, const RecordFilter& filter,
                               std::span<RecordConsumer* const> consumers, unsigned workers)
    : area_code_(area_code),
      filter_(filter),
      consumers_(consumers.begin(), consumers.end()),
      max_in_flight_(std::size_t{workers} + 2),
      encoded_(consumers.size()) {
  encoders_.resize(std::size_t{workers} + 1);
  for (Encoders& encoders : encoders_) {
    for (RecordConsumer* consumer : consumers_) encoders.push_back(&consumer->NewEncoder());
  }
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
  Item* mark = AddMark();
  if (mark == nullptr) return failure();
  mark->kind = Item::Kind::kFileStart;
  mark->text = filling_->AddText(file.listed_name);
  filling_->AddText(file.path);
  mark->file_index = file.file_index;
  return Status::Ok();
}

Status RecordPipeline::StartSection(std::string_view tag, std::string_view date_text) {
  if (failed_) return failure();
  ++section_count_;
  new_date_ = true;
  if (workers_.empty()) {
    Status status;
    for (RecordConsumer* consumer : consumers_) {
      if (status = consumer->StartSection(tag, date_text); !status.ok()) break;
    }
    return Now(std::move(status));
  }
  Item* mark = AddMark();
  if (mark == nullptr) return failure();
  mark->kind = Item::Kind::kSection;
  mark->text = filling_->AddText(tag);
  filling_->AddText(date_text);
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
  Item* mark = AddMark();
  if (mark == nullptr) return failure();
  mark->kind = Item::Kind::kFileEnd;
  mark->read_failed = !read.ok();
  mark->text = filling_->AddText(read.message());
  return Status::Ok();
}

Status RecordPipeline::Submit(const ScanStep& step, const SectionDate& date) {
  if (failed_) return failure();
  if (workers_.empty()) return SubmitNow(step, date);
  const std::size_t count = step.record_count();
  const std::uint64_t section_index = section_count_ == 0 ? 0 : section_count_ - 1;
  for (std::size_t done = 0; done < count;) {
    Batch* batch = Filling();
    if (batch == nullptr) return failure();
    if (batch->item_count == kBatchItems) {
      if (Status status = Flush(); !status.ok()) return status;
      continue;
    }
    // A new run of records, unless this one goes on from the last, as a
    // section cut by the scanner's reads does.
    const std::uint64_t offset = step.offset + done * kRecordSize;
    Item* run = batch->item_count > 0 ? &batch->items[batch->item_count - 1] : nullptr;
    if (run == nullptr || run->kind != Item::Kind::kRecords || new_date_ ||
        run->place.offset + run->count * kRecordSize != offset ||
        run->place.section_index != section_index) {
      // Sections of one day share their date.
      const bool same_date =
          batch->date_count > 0 && batch->dates[batch->date_count - 1].text == date.text;
      const std::size_t date_index = same_date ? batch->date_count - 1 : batch->AddDate(date);
      new_date_ = false;
      run = &batch->NextItem();
      run->kind = Item::Kind::kRecords;
      run->first = batch->record_count;
      run->count = 0;
      run->date = date_index;
      run->place = {offset, file_index_, section_index};
    }
    const std::size_t take = std::min(count - done, kBatchRecords - batch->record_count);
    std::copy_n(
        step.records.begin() + static_cast<std::ptrdiff_t>(done * kRecordSize), take * kRecordSize,
        batch->records.begin() + static_cast<std::ptrdiff_t>(batch->record_count * kRecordSize));
    std::copy_n(step.takes_day_before.begin() + static_cast<std::ptrdiff_t>(done), take,
                batch->takes_day_before.begin() + static_cast<std::ptrdiff_t>(batch->record_count));
    batch->record_count += take;
    run->count += take;
    done += take;
    if (batch->record_count == kBatchRecords) {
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
    if (passed == 0) continue;
    for (std::size_t c = 0; c < consumers_.size(); ++c) {
      if (Status status = consumers_[c]->Take(encoded_[c].view(), passed); !status.ok()) {
        return Now(std::move(status));
      }
    }
    const std::lock_guard lock(mutex_);
    records_taken_ += passed;
  }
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
  return records_taken_;
}

RecordPipeline::Batch* RecordPipeline::Filling() {
  if (filling_ == nullptr) filling_ = TakeSpare();
  return filling_.get();
}

RecordPipeline::Item* RecordPipeline::AddMark() {
  Batch* batch = Filling();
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
    Batch& batch = *queue_.front();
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
    std::unique_ptr<Batch> batch = std::move(in_order_.front());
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
    spare_.push_back(std::move(batch));
    moved_.notify_all();
  }
}

void RecordPipeline::Process(Batch& batch, const Encoders& encoders, RecordValues& values) const {
  const std::size_t consumers = encoders.size();
  batch.encoded.resize(consumers);
  for (RecordBuffer& buffer : batch.encoded) buffer.Clear();
  batch.ends.resize(batch.item_count * consumers);
  const std::span<const std::uint8_t> records = batch.records;
  const std::span<const std::uint8_t> flags = batch.takes_day_before;
  for (std::size_t i = 0; i < batch.item_count; ++i) {
    Item& item = batch.items[i];
    if (item.kind == Item::Kind::kRecords) {
      item.passed = Encode(records.subspan(item.first * kRecordSize, item.count * kRecordSize),
                           flags.subspan(item.first, item.count), batch.dates[item.date],
                           item.place, encoders, batch.encoded, values);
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
  const std::uint64_t first_offset = place.offset;
  std::uint64_t passed = 0;
  for (std::size_t i = 0; i < takes_day_before.size(); ++i) {
    const CallRecord record = records.subspan(i * kRecordSize).first<kRecordSize>();
    DecodeCallRecord(record, date.For(takes_day_before[i] != 0), area_code_, values);
    if (!RecordPasses(values, filter_)) continue;
    place.offset = first_offset + i * kRecordSize;
    for (std::size_t c = 0; c < encoders.size(); ++c)
      encoders[c]->Encode(values, place, encoded[c]);
    ++passed;
  }
  return passed;
}

// The records between two marks reach each consumer in one Take. `taken`
// counts those that every consumer took.
Status RecordPipeline::Deliver(const Batch& batch, std::uint64_t& taken) const {
  const std::size_t consumers = consumers_.size();
  std::vector<std::size_t> from(consumers, 0);
  std::uint64_t pending = 0;
  const std::size_t* pending_ends = nullptr;
  const auto take = [&]() -> Status {
    if (pending == 0) return Status::Ok();
    for (std::size_t c = 0; c < consumers; ++c) {
      const std::string_view encoded = batch.encoded[c].view();
      Status status =
          consumers_[c]->Take(encoded.substr(from[c], pending_ends[c] - from[c]), pending);
      if (!status.ok()) return status;
      from[c] = pending_ends[c];
    }
    taken += pending;
    pending = 0;
    return Status::Ok();
  };
  const std::span<const Item> items = batch.used_items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == Item::Kind::kRecords) {
      pending += items[i].passed;
      pending_ends = &batch.ends[i * consumers];
      continue;
    }
    if (Status status = take(); !status.ok()) return status;
    if (Status status = DeliverMark(batch, items[i]); !status.ok()) return status;
  }
  return take();
}

Status RecordPipeline::DeliverMark(const Batch& batch, const Item& mark) const {
  for (RecordConsumer* consumer : consumers_) {
    Status status;
    switch (mark.kind) {
      case Item::Kind::kFileStart:
        status = consumer->StartFile(
            {batch.text(mark.text), batch.text(mark.text + 1), mark.file_index});
        break;
      case Item::Kind::kSection:
        status = consumer->StartSection(batch.text(mark.text), batch.text(mark.text + 1));
        break;
      case Item::Kind::kFileEnd:
        status = consumer->EndFile(
            mark.read_failed ? Status::Error(std::string(batch.text(mark.text))) : Status::Ok());
        break;
      case Item::Kind::kRecords:
        break;
    }
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

}  // namespace varnel
