#ifndef VARNEL_RUN_RECORD_PIPELINE_H_
#define VARNEL_RUN_RECORD_PIPELINE_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "billing/record_decode.h"
#include "billing/section_scanner.h"
#include "output/line_format.h"
#include "output/record_filter.h"
#include "platform/status.h"

namespace varnel {

// Decodes, filters and formats call records on worker threads, and hands
// their lines in the order of the records to a sink, which runs on a thread
// of its own. The order-dependent part of a walk, the SectionScanner's, stays
// on the caller's thread; what is left of a record's decoding depends on the
// record alone, and is the bulk of the work.
class RecordPipeline {
 public:
  // Takes the lines of some records, in order, and how many lines they are.
  // A failure stops the pipeline: the lines still to come are dropped.
  using LinesSink = std::function<Status(std::string_view lines, std::uint64_t line_count)>;
  // Told of a section start between the lines of the sections around it.
  using SectionSink = std::function<Status(std::string_view tag)>;

  // With no worker, everything is done on the caller's thread.
  RecordPipeline(AreaCodeOption area_code, const RecordFilter& filter, const LineWriter& writer,
                 unsigned workers, LinesSink lines_sink, SectionSink section_sink);
  // Drops what has not reached the sink yet.
  ~RecordPipeline();

  RecordPipeline(const RecordPipeline&) = delete;
  RecordPipeline& operator=(const RecordPipeline&) = delete;

  // Queues the records of a scan step, of the section dated `date`. The
  // step's bytes are read until ReleaseInput. False once the sink failed.
  bool Submit(const ScanStep& step, const SectionDate& date);
  // Queues a section start, for the sink after the lines queued before it.
  bool SubmitSection(std::string_view tag);
  // Waits until nothing queued reads the bytes of earlier steps any more, so
  // that the scanner may reuse them.
  void ReleaseInput();
  // Waits until the lines of every queued record are with the sink. False
  // when the sink failed; failure() then tells why.
  bool Drain();
  Status failure() const;

  // One less than the processor count, at most eight.
  static unsigned DefaultWorkers();

 private:
  struct Batch;

  void Work();
  void Commit();
  void Process(Batch& batch, RecordValues& values) const;
  std::unique_ptr<Batch> TakeSpare();
  Status Sink(const Batch& batch) const;
  // Sinks a batch at once, on the caller's thread.
  bool SinkNow(std::unique_ptr<Batch> batch);
  void Fail(Status status);

  const AreaCodeOption area_code_;
  const RecordFilter& filter_;
  const LineWriter& writer_;
  const LinesSink lines_sink_;
  const SectionSink section_sink_;
  const std::size_t max_in_flight_;
  RecordValues values_;  // for work on the caller's thread

  mutable std::mutex mutex_;
  std::condition_variable work_;                 // a batch was queued, or stopping_
  std::condition_variable done_;                 // a batch is done, or stopping_
  std::condition_variable moved_;                // a batch was copied, or committed
  std::deque<std::unique_ptr<Batch>> in_order_;  // not yet committed, oldest first
  std::deque<Batch*> queue_;                     // not yet taken by a worker
  std::vector<std::unique_ptr<Batch>> spare_;    // kept for reuse, with their storage
  std::size_t uncopied_ = 0;                     // batches still reading the caller's bytes
  bool committing_ = false;
  bool failed_ = false;
  Status failure_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::thread committer_;
};

}  // namespace varnel

#endif  // VARNEL_RUN_RECORD_PIPELINE_H_
