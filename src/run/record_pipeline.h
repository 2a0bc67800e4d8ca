#ifndef VARNEL_RUN_RECORD_PIPELINE_H_
#define VARNEL_RUN_RECORD_PIPELINE_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "billing/record_decode.h"
#include "billing/section_scanner.h"
#include "output/record_consumer.h"
#include "output/record_filter.h"
#include "platform/status.h"

namespace varnel {

struct PipelineItem;
struct RecordBatch;

// Decodes and filters call records on worker threads, has every consumer
// encode the ones that pass, and hands what they encoded to the consumers in
// the order of the records, on a thread of its own. The order-dependent part
// of a walk, the SectionScanner's, stays on the caller's thread; what is left
// of a record's decoding depends on the record alone, and is the bulk of the
// work.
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
  // With no worker, everything is done on the caller's thread, at once.
  RecordPipeline(AreaCodeOption area_code, const RecordFilter& filter,
                 std::span<RecordConsumer* const> consumers, unsigned workers);
  // Drops what has not reached the consumers yet.
  ~RecordPipeline();

  RecordPipeline(const RecordPipeline&) = delete;
  RecordPipeline& operator=(const RecordPipeline&) = delete;

  // Each queues a mark for the consumers, after the records queued before it.
  [[nodiscard]] Status StartFile(const ConsumedFile& file);
  [[nodiscard]] Status StartSection(std::string_view tag, std::string_view date_text);
  // `read` is the file's read status.
  [[nodiscard]] Status EndFile(const Status& read);

  // Queues the records of a scan step, of the section dated `date`. Nothing
  // reads the step's bytes once this returns, so the scanner may reuse them,
  // unless they lie in `block`: the records are then read from there, and the
  // block is held until they are delivered.
  [[nodiscard]] Status Submit(const ScanStep& step, const SectionDate& date,
                              const LentBlock& block = nullptr);
  // Whether Submit reads a step's records after it returns, and so would
  // rather hold their block than copy them.
  bool HoldsBlocks() const { return !workers_.empty(); }
  // Queues the marks and records of a kSections step, all of the date
  // `date`; the same as a StartSection and a Submit for each section. The
  // step's bytes are read from `block`, held as Submit holds it, or copied
  // section by section when there is none.
  [[nodiscard]] Status SubmitSections(const ScanStep& step, const SectionDate& date,
                                      const LentBlock& block = nullptr);
  // Waits until everything queued is with the consumers.
  [[nodiscard]] Status Drain();

  // The records that passed the filter and reached the consumers.
  std::uint64_t records_taken() const;

  // One less than the processors the process may run on, at most eight;
  // none for one processor.
  static unsigned DefaultWorkers();

 private:
  using Encoders = std::vector<RecordEncoder*>;  // one per consumer

  // The batch being filled, taken when there is none; null once a consumer failed.
  RecordBatch* Filling();
  // A mark at the end of the batch being filled; null once a consumer failed.
  PipelineItem* AddMark();
  [[nodiscard]] Status Flush();
  void Work(const Encoders& encoders);
  void Commit();
  void Process(RecordBatch& batch, const Encoders& encoders, RecordValues& values) const;
  std::uint64_t Encode(std::span<const std::uint8_t> records,
                       std::span<const std::uint8_t> takes_day_before, const SectionDate& date,
                       RecordPlace place, const Encoders& encoders, std::span<RecordBuffer> encoded,
                       RecordValues& values) const;
  // Decodes the records for the encoders that take the values, and returns
  // how many passed the filter.
  std::uint64_t EncodeValues(std::span<const std::uint8_t> records,
                             std::span<const std::uint8_t> takes_day_before,
                             const SectionDate& date, RecordPlace place, const Encoders& encoders,
                             std::span<RecordBuffer> encoded, RecordValues& values) const;
  Status Deliver(const RecordBatch& batch, std::uint64_t& taken) const;
  Status DeliverMark(const RecordBatch& batch, const PipelineItem& mark) const;
  // Work done at once, on the caller's thread, with no worker.
  Status Now(Status status);
  Status SubmitNow(const ScanStep& step, const SectionDate& date);
  // Hands what the caller's thread encoded for `passed` records to every
  // consumer.
  Status TakeNow(std::uint64_t passed);
  // A StartSection and a Submit of the section's records.
  Status SubmitSection(std::string_view tag, std::span<const std::uint8_t> records,
                       std::span<const std::uint8_t> flags, std::uint64_t offset,
                       const SectionDate& date, const LentBlock& block);
  static std::size_t DateIndex(RecordBatch& batch, const SectionDate& date);
  // Some sections of a kSections step, the first of whose records has the
  // date rule `flag` of the step, as one kSections item.
  void AddSections(RecordBatch& batch, const ScanStep& step, std::span<const ScanSection> sections,
                   std::size_t flag, std::size_t records, const SectionDate& date);
  // Returns how many of the item's records passed the filter.
  std::uint64_t ProcessSections(RecordBatch& batch, const PipelineItem& item,
                                const Encoders& encoders, RecordValues& values) const;
  Status SubmitSectionsNow(const ScanStep& step, const SectionDate& date);
  Status SubmitEachSection(const ScanStep& step, std::span<const ScanSection> sections,
                           std::size_t flag, const SectionDate& date, const LentBlock& block);
  std::unique_ptr<RecordBatch> TakeSpare();
  void Fail(Status status);
  Status failure() const;

  const AreaCodeOption area_code_;
  const RecordFilter& filter_;
  // Per consumer: whether its encoders take each record's bytes rather than
  // the decoded values; whether any takes the values.
  std::vector<bool> takes_bytes_;
  bool needs_values_ = false;
  // Whether some consumer is told of each section of a kSections item, not
  // only of the first.
  bool each_section_ = false;
  const std::vector<RecordConsumer*> consumers_;
  const std::size_t max_in_flight_;
  std::vector<Encoders> encoders_;     // per worker, and last the caller's thread's
  RecordValues values_;                // for work on the caller's thread
  std::vector<RecordBuffer> encoded_;  // for work on the caller's thread
  std::uint64_t taken_now_ = 0;        // by work on the caller's thread
  std::uint32_t file_index_ = 0;
  std::uint64_t section_count_ = 0;
  bool new_date_ = true;                  // a section started since the last Submit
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
