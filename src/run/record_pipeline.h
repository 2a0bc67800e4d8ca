// The record pipeline: decodes, filters and encodes a walk's records on
// worker threads, and hands the result to the consumers in their order.
#ifndef VARNEL_RUN_RECORD_PIPELINE_H_
#define VARNEL_RUN_RECORD_PIPELINE_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "billing/record_decode.h"
#include "billing/section_scanner.h"
#include "output/record_consumer.h"
#include "output/record_filter.h"
#include "output/record_source.h"
#include "platform/status.h"

namespace varnel {

struct BatchEncoders;
struct PipelineItem;
struct RecordBatch;

// Decodes and filters call records on worker threads, has every consumer
// encode the ones that pass, and hands what they encoded to the consumers in
// the order of the records, on a thread of its own. The order-dependent part
// of a walk, the SectionScanner's, stays on the caller's thread; what is left
// of a record's decoding depends on the record alone, and is the bulk of the
// work. With no worker the same batches are worked and delivered on the
// caller's thread, each once it is full.
//
// Records travel in batches of many thousands, and the marks of file and
// section starts travel inside them at their place among the records, so
// that a file of many short sections is worked in as few batches as one of
// long ones.
//
// The first failure of a consumer stops the pipeline: what is still to come
// is dropped, and every later call returns that failure.
class RecordPipeline {
 public:
  // `area_code` and `filter`, when there are, shape every record.
  RecordPipeline(const std::optional<std::string>& area_code,
                 const std::optional<RecordFilter>& filter,
                 std::span<RecordConsumer* const> consumers, unsigned workers);
  // Drops what has not reached the consumers yet.
  ~RecordPipeline();

  RecordPipeline(const RecordPipeline&) = delete;
  RecordPipeline& operator=(const RecordPipeline&) = delete;

  // Each queues a mark for the consumers, after the records queued before it.
  [[nodiscard]] Status StartFile(const ConsumedFile& file);
  [[nodiscard]] Status StartSection(std::string_view tag, std::string_view date_text);
  // `read` is the file's read status; `bytes_read`, when given, how much of
  // the file was read.
  [[nodiscard]] Status EndFile(const Status& read,
                               std::optional<std::uint64_t> bytes_read = std::nullopt);

  // Queues the records of a kRecords step, or the marks and records of a
  // kSections step, of the section dated `date`. The step's bytes are read
  // from `block`, which is held until they are delivered; without a block
  // they are copied, and the scanner may reuse them once this returns.
  [[nodiscard]] Status Submit(const ScanStep& step, const SectionDate& date,
                              const LentBlock& block = nullptr);
  // Queues a record read back from a store, of the section started last. Its
  // values are copied into the batch, compactly, and made into RecordValues
  // on a worker; the filter then applies as to a record decoded there.
  [[nodiscard]] Status Submit(const SourceRecord& record);
  // Waits until everything queued is with the consumers.
  [[nodiscard]] Status Drain();

  // The records that passed the filter and reached the consumers.
  std::uint64_t records_taken() const;

  // One less than the processors the process may run on, at most eight;
  // none for one processor.
  static unsigned DefaultWorkers();

 private:
  // The batch being filled, taken when there is none; null once a consumer failed.
  RecordBatch* Filling();
  // A mark at the end of the batch being filled; null once a consumer failed.
  PipelineItem* AddMark();
  // The kSections item of the batch that the next sections of a kSections
  // step join; `first` for the step's first.
  PipelineItem& GroupedItem(RecordBatch& batch, std::string_view tag, const SectionDate& date,
                            bool first);
  // Where the batch reads records from: the lent block, held, or a copy.
  static const std::uint8_t* Place(RecordBatch& batch, std::span<const std::uint8_t> records,
                                   const LentBlock& block);
  // Records of the current section, at `offset` of the file.
  Status AddRecords(std::span<const std::uint8_t> records,
                    std::span<const std::uint8_t> takes_day_before, std::uint64_t offset,
                    const SectionDate& date, const LentBlock& block);
  // The section that records at `offset`, lying at `bytes`, join in the
  // batch: a section whose start came last and has none yet, or the last
  // one when they follow on from its records; else a new kRecords item's.
  SectionRecords& SectionFor(RecordBatch& batch, std::uint64_t offset, const std::uint8_t* bytes,
                             const SectionDate& date);
  // Makes a reused `item`, its kind set, one of the current file with no
  // records yet, its first section `section_index`.
  void BeginItem(PipelineItem& item, std::uint64_t section_index) const;
  // The item that a carried record joins: the section start that came last
  // and has none yet, or the last item of carried records of the current
  // section; else a new one.
  PipelineItem& CarriedItem(RecordBatch& batch);
  // Hands the batch being filled on; with no worker, works and delivers it.
  [[nodiscard]] Status Flush();
  void Work(BatchEncoders& encoders);
  void Commit();
  void Process(RecordBatch& batch, BatchEncoders& encoders) const;
  // Encodes the run for every consumer and returns how many of its records
  // passed the filter.
  std::uint64_t Encode(const RecordRun& run, BatchEncoders& encoders,
                       std::span<RecordBuffer> encoded) const;
  // The same for an item of carried records.
  std::uint64_t EncodeCarried(const RecordBatch& batch, const PipelineItem& item,
                              BatchEncoders& encoders, std::span<RecordBuffer> encoded) const;
  Status Deliver(const RecordBatch& batch, std::uint64_t* taken) const;
  Status DeliverMark(const RecordBatch& batch, const PipelineItem& mark) const;
  static std::size_t DateIndex(RecordBatch& batch, const SectionDate& date);
  std::uint64_t current_section() const { return section_count_ == 0 ? 0 : section_count_ - 1; }
  std::unique_ptr<RecordBatch> TakeSpare();
  void Fail(Status status);
  Status failure() const;

  const std::optional<std::string> area_code_text_;
  const AreaCodeOption area_code_;
  const std::optional<RecordFilter> filter_;
  // Whether some consumer is told of each section of a kSections item, not
  // only of the first.
  bool each_section_ = false;
  const std::vector<RecordConsumer*> consumers_;
  const std::size_t max_in_flight_;
  // Per worker, and last the caller's thread's.
  std::vector<std::unique_ptr<BatchEncoders>> encoders_;
  std::uint32_t file_index_ = 0;
  std::uint32_t exchange_index_ = 0;
  std::uint64_t section_count_ = 0;
  // A section started since records were last added, and is the last
  // section of the batch being filled when that has it.
  bool new_section_ = false;
  std::unique_ptr<RecordBatch> filling_;  // on the caller's thread, not queued yet

  mutable std::mutex mutex_;
  std::condition_variable work_;                       // a batch was queued, or stopping_
  std::condition_variable done_;                       // the oldest batch is done, or stopping_
  std::condition_variable moved_;                      // a batch was delivered
  std::deque<std::unique_ptr<RecordBatch>> in_order_;  // not yet delivered, oldest first
  std::deque<RecordBatch*> queue_;                     // not yet taken by a worker
  std::vector<std::unique_ptr<RecordBatch>> spare_;    // kept for reuse, with their storage
  bool committing_ = false;
  std::atomic<bool> failed_ = false;  // written with the mutex held
  Status failure_;
  std::uint64_t records_taken_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::thread committer_;
};

}  // namespace varnel

#endif  // VARNEL_RUN_RECORD_PIPELINE_H_
