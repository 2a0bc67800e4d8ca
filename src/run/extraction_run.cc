// The extraction run's steps: its checks, each input walked through the
// pipeline with its progress and failures shown, and its outputs delivered.
#include "run/extraction_run.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "billing/byte_stream.h"
#include "billing/record_layout.h"
#include "billing/section_scanner.h"
#include "billing/walk_reporter.h"
#include "output/call_moment.h"
#include "output/line_output.h"
#include "output/record_filter.h"
#include "platform/paths.h"
#include "run/record_pipeline.h"
#include "run/run_guard.h"

namespace varnel {
namespace {

std::string SummaryText(std::uint64_t records_written, std::size_t file_count, int elapsed) {
  std::string text = std::to_string(records_written);
  text += " Records Written from ";
  text += std::to_string(file_count);
  text += file_count == 1 ? " File" : " Files";
  text += " in ";
  text += ElapsedText(elapsed);
  return text;
}

std::string StatusText(std::string_view name, int file_index, std::size_t file_count) {
  std::string text = "Processing ";
  text += name;
  text += "  ";
  text += std::to_string(file_index);
  text += " of ";
  text += std::to_string(file_count);
  return text;
}

// Moves the progress bar one step each time the records read since the last
// step reach the file's share of bytes per step; the overshoot is dropped.
// A file of unknown length gets a count of its records instead.
class FileProgress {
 public:
  FileProgress(RunScreen& screen, std::optional<std::uint64_t> file_size)
      : screen_(screen),
        max_(screen.ProgressMax()),
        counted_(!file_size),
        bytes_per_step_(static_cast<double>(file_size.value_or(0)) / max_) {
    screen_.SetProgressValue(0);
    if (counted_) screen_.SetProgressCount(0);
  }

  // As if each record added its bytes and, when a step was due, reset the
  // count and moved the bar; the steps are worked out, not the records.
  void CountRecords(std::size_t count) {
    if (counted_) {
      records_ += count;
      screen_.SetProgressCount(records_);
      return;
    }
    while (count > 0) {
      // Worked out once a step: a file of many short sections counts a few
      // records at a time.
      if (due_ == 0) due_ = static_cast<std::size_t>(RecordsToStep());
      if (due_ > count) {
        due_ -= count;
        step_bytes_ += kRecordBytes * static_cast<std::int64_t>(count);
        return;
      }
      count -= due_;
      due_ = 0;
      step_bytes_ = 0;
      if (value_ < max_) screen_.SetProgressValue(++value_);
    }
  }

 private:
  static constexpr std::int64_t kRecordBytes = kRecordSize;

  // The fewest records, at least one, whose bytes bring step_bytes_ up to
  // bytes_per_step_, compared as a record at a time would compare them.
  std::int64_t RecordsToStep() const {
    const auto reaches = [this](std::int64_t records) {
      return static_cast<double>(step_bytes_ + kRecordBytes * records) >= bytes_per_step_;
    };
    std::int64_t records = 1;
    const double missing = bytes_per_step_ - static_cast<double>(step_bytes_);
    if (missing > kRecordBytes)
      records = static_cast<std::int64_t>(std::ceil(missing / kRecordBytes));
    while (records > 1 && reaches(records - 1)) --records;
    while (!reaches(records)) ++records;
    return records;
  }

  RunScreen& screen_;
  int max_;
  bool counted_;
  std::uint64_t records_ = 0;
  double bytes_per_step_;
  std::int64_t step_bytes_ = 0;
  std::size_t due_ = 0;  // records to the next step, 0 when not worked out yet
  int value_ = 0;
};

// Tells the screen of the bytes of one input that its walk passes over.
class UnreadReporter final : public WalkReporter {
 public:
  UnreadReporter(RunScreen& screen, std::string_view path) : screen_(screen), path_(path) {}

  void Unread(std::uint64_t bytes, std::uint64_t offset, std::string_view reason) override {
    std::string text(path_);
    text += ": ";
    text += std::to_string(bytes);
    text += bytes == 1 ? " byte" : " bytes";
    text += " at offset ";
    text += std::to_string(offset);
    text += " not read as records (";
    text += reason;
    text += ')';
    screen_.ShowDetail(text);
  }

 private:
  RunScreen& screen_;
  std::string_view path_;
};

// One run's state from the opening of its outputs to its last file.
class Run {
 public:
  Run(const RunSettings& settings, RunScreen& screen, RunClock& clock,
      std::span<RecordConsumer* const> consumers, OutputGuard& guard)
      : settings_(settings), screen_(screen), clock_(clock), guard_(guard) {
    if (settings.text_output) {
      LineFormat format;
      format.widths = InitWidths();
      format.pad_gap = 5;
      format.delimited = settings.delimited;
      format.delimiter = settings.delimiter;
      format.fields = settings.fields;
      lines_.emplace(
          format, OutputDestinations::Settings{
                      settings.per_section_output, settings.output_path, settings.output_to_stdout,
                      settings.output_dir, &guard_,
                      [&screen](std::string_view warning) { screen.ShowError(warning); }});
    }
    // The text output comes last, and so is delivered last: totals or a
    // report written whole at the end may still fail, and then leave the old
    // text file as it was.
    consumers_.assign(consumers.begin(), consumers.end());
    if (lines_) consumers_.push_back(&*lines_);
  }

  bool refused() const { return guard_.refused(); }

  // The first failure of an output ends the walk, and is the result.
  Status WalkAll() {
    for (RecordConsumer* consumer : consumers_) {
      if (Status status = consumer->Start(); !status.ok()) return status;
    }
    RecordPipeline pipeline(settings_.area_code, settings_.filter, consumers_, workers_);
    if (settings_.source != nullptr) return ReadSource(pipeline, *settings_.source);
    std::uint32_t file_index = 0;
    for (const RunInput& input : settings_.inputs) {
      const Status status = WalkOne(pipeline, input, file_index++);
      records_written_ = pipeline.records_taken();
      if (!status.ok()) return status;
    }
    return Status::Ok();
  }

  // Readies every output, then delivers them all; after a failure, or a stop
  // that comes before the first is renamed into place, leaves each as it
  // was. While the outputs before it are readied, the text output's lines go
  // onto the disk on a thread of their own: that sync waits on the disk,
  // their work (the totals, the judging of the calls) on the processors.
  Status Finish() {
    const std::function<bool()> stop_requested = [this] { return screen_.StopRequested(); };
    Status lines_prepared;
    std::optional<std::jthread> preparing;
    if (lines_ && consumers_.size() > 1) {
      preparing.emplace([this, &lines_prepared, &stop_requested] {
        lines_prepared = lines_->Prepare(stop_requested);
      });
    }
    Status status;
    for (RecordConsumer* consumer : consumers_) {
      if (preparing && consumer == &*lines_) continue;
      status = consumer->Prepare(stop_requested);
      if (status.ok() && stop_requested()) status = Stopped();
      if (!status.ok()) break;
    }
    preparing.reset();
    if (status.ok()) status = lines_prepared;
    if (status.ok() && stop_requested()) status = Stopped();
    if (!status.ok()) {
      AbandonFrom(0);
      return status;
    }
    for (std::size_t i = 0; i < consumers_.size(); ++i) {
      if (Status delivered = consumers_[i]->Finish(); !delivered.ok()) {
        AbandonFrom(i + 1);
        return delivered;
      }
    }
    return Status::Ok();
  }
  void AbandonFrom(std::size_t first) {
    for (std::size_t i = first; i < consumers_.size(); ++i) consumers_[i]->Abandon();
  }

  std::uint64_t records_written() const { return records_written_; }
  // The files the summary counts: the inputs, or those the source gave.
  std::size_t file_count() const {
    return settings_.source != nullptr ? source_files_ : settings_.inputs.size();
  }
  int input_failures() const { return input_failures_; }
  // Inputs read in whole or in part: a run that read none has nothing to
  // deliver.
  int inputs_read() const { return inputs_read_; }

 private:
  // An input that cannot be read does not spoil the others: it is reported
  // and the run goes on. Only an output's failure is returned.
  Status WalkOne(RecordPipeline& pipeline, const RunInput& input, std::uint32_t file_index) {
    const std::string path = input.standard_input
                                 ? std::string("standard input")
                                 : platform::WithTrailingSeparator(input.directory) + input.name;
    std::unique_ptr<FileStream> file;
    Status read =
        input.standard_input ? FileStream::OpenStandardInput(&file) : FileStream::Open(path, &file);
    // A stop ends the wait of a FIFO's opening for its writer, too.
    if (file == nullptr && read.IsStopped() && screen_.StopRequested()) return Stopped();
    if (file != nullptr) {
      file->SetStopCheck([this] { return screen_.StopRequested(); });
      FileProgress progress(screen_, file->size());
      screen_.SetStatusText(StatusText(input.name, file_index + 1, settings_.inputs.size()));
      const std::string_view consumed_path = input.standard_input ? "-" : std::string_view(path);
      if (Status status = pipeline.StartFile({input.name, consumed_path, file_index});
          !status.ok()) {
        return status;
      }
      if (Status status = Walk(pipeline, *file, input.name, path, progress, &read); !status.ok()) {
        return status;
      }
      // A stop breaks off a read that waits, which is no fault of the input.
      if (screen_.StopRequested()) return Stopped();
      if (read.ok() && file->bytes_read() == 0) {
        screen_.ShowWarning("Warning: input file " + path + " is empty");
      }
      if (read.ok() || file->bytes_read() > 0) ++inputs_read_;
      file.reset();
    }
    if (!read.ok()) {
      ++input_failures_;
      screen_.ShowError("Cannot read input file " + read.message());
    }
    return Status::Ok();
  }

  // The file's sections and records are found here, in order; the records are
  // decoded, filtered and encoded on the pipeline's workers. The pipeline's
  // writing thread then hands them to the outputs in the order of the file,
  // while this thread reads on. `read` gets the input's read status.
  Status Walk(RecordPipeline& pipeline, FileStream& file, std::string_view name,
              std::string_view path, FileProgress& progress, Status* read) {
    UnreadReporter reporter(screen_, path);
    SectionScanner scanner(
        file, name, [this] { return clock_.TodayYear(); }, &reporter);
    scanner.GroupSections();
    for (;;) {
      const ScanStep step = scanner.Next();
      Status status;
      switch (step.kind) {
        case ScanStep::Kind::kSection:
          status = pipeline.StartSection(step.tag, scanner.date().text);
          break;
        case ScanStep::Kind::kRecords:
        case ScanStep::Kind::kSections:
          if (screen_.StopRequested()) return Stopped();
          // Every record read counts towards the progress, whether or not the
          // filter lets it through.
          progress.CountRecords(step.takes_day_before.size());
          status = pipeline.Submit(step, scanner.date(), scanner.LendStepBytes());
          break;
        case ScanStep::Kind::kEnd:
          *read = scanner.status();
          status = pipeline.EndFile(*read, file.bytes_read());
          if (status.ok()) status = pipeline.Drain();
          records_written_ = pipeline.records_taken();
          return status;
      }
      if (!status.ok()) return status;
    }
  }

  // The source's files through the pipeline, as Walk hands on an input's.
  // A failure of the source is an input's: told, counted, and what it gave
  // so far is taken all the same.
  Status ReadSource(RecordPipeline& pipeline, RecordSource& source) {
    screen_.SetStatusText("Reading " + std::string(source.name()));
    screen_.SetProgressCount(0);
    SourceSink sink(pipeline, screen_);
    const Status read = source.Read(sink);
    source_files_ = sink.files();
    if (sink.failure()) {
      records_written_ = pipeline.records_taken();
      return *sink.failure();
    }
    Status drained = pipeline.Drain();
    records_written_ = pipeline.records_taken();
    if (!drained.ok()) return drained;
    if (read.ok() || sink.files() > 0) ++inputs_read_;
    if (!read.ok()) {
      ++input_failures_;
      screen_.ShowError("Cannot read the records of " + read.message());
    }
    return Status::Ok();
  }

  // Takes what a source reads into the pipeline, numbering its files and
  // their exchanges, and tells the screen how far it has come.
  class SourceSink final : public RecordSink {
   public:
    SourceSink(RecordPipeline& pipeline, RunScreen& screen)
        : pipeline_(pipeline), screen_(screen) {}

    Status StartFile(const SourceFile& file) override {
      if (screen_.StopRequested()) return Fail(Stopped());
      const auto known = std::find(exchanges_.begin(), exchanges_.end(), file.exchange);
      const auto exchange = static_cast<std::uint32_t>(known - exchanges_.begin());
      if (known == exchanges_.end()) exchanges_.emplace_back(file.exchange);
      return Pass(pipeline_.StartFile({file.name, "", files_++, file.exchange, exchange}));
    }
    Status StartSection(std::string_view tag, std::string_view date_text) override {
      return Pass(pipeline_.StartSection(tag, date_text));
    }
    Status Add(const SourceRecord& record) override {
      // The screen and the stop are looked at every so many records.
      if (++records_ % kRecordsAStep == 0) {
        if (screen_.StopRequested()) return Fail(Stopped());
        screen_.SetProgressCount(records_);
      }
      return Pass(pipeline_.Submit(record));
    }
    Status EndFile(const Status& read) override { return Pass(pipeline_.EndFile(read)); }

    std::uint32_t files() const { return files_; }
    // What ended the read on this side, an output's failure or a stop.
    const std::optional<Status>& failure() const { return failure_; }

   private:
    static constexpr std::uint64_t kRecordsAStep = 4096;

    Status Pass(Status status) {
      if (!status.ok()) return Fail(std::move(status));
      return status;
    }
    Status Fail(Status status) {
      if (!failure_) failure_ = status;
      return status;
    }

    RecordPipeline& pipeline_;
    RunScreen& screen_;
    std::vector<std::string> exchanges_;
    std::uint32_t files_ = 0;
    std::uint64_t records_ = 0;
    std::optional<Status> failure_;
  };

  static Status Stopped() { return Status::Stopped("the run was stopped"); }

  const RunSettings& settings_;
  RunScreen& screen_;
  RunClock& clock_;
  OutputGuard& guard_;
  std::optional<LineOutput> lines_;
  std::vector<RecordConsumer*> consumers_;
  unsigned workers_ = RecordPipeline::DefaultWorkers();
  std::uint64_t records_written_ = 0;
  int input_failures_ = 0;
  int inputs_read_ = 0;
  std::size_t source_files_ = 0;
};

}  // namespace

int ClockSeconds(int hour, int minute, int second) { return hour * 3600 + minute * 60 + second; }

std::string ElapsedText(int seconds) {
  const int minutes = seconds / 60;
  const int rest = seconds - 60 * minutes;
  return std::to_string(minutes) + " Minutes and " + std::to_string(rest) + " Seconds";
}

int ElapsedSeconds(int start_seconds, int end_seconds) {
  const int elapsed = end_seconds - start_seconds;
  return elapsed < 0 ? elapsed + static_cast<int>(kSecondsPerDay) : elapsed;
}

std::optional<RunOutcome> CheckRun(const RunSettings& settings, RunScreen& screen,
                                   OutputGuard& guard) {
  RunOutcome outcome;
  if (settings.inputs.empty() && settings.source == nullptr) {
    screen.ShowError(kNoInputMessage);
    return outcome;
  }
  if (settings.fields.count() == 0) {
    screen.ShowError(kNoFieldMessage);
    return outcome;
  }
  if (const Status guarded = GuardRunFiles(settings, guard); !guarded.ok()) {
    outcome.kind = RunOutcome::Kind::kRefused;
    screen.ShowRefusal(guarded.message());
    return outcome;
  }
  return std::nullopt;
}

RunOutcome ExtractionRun(const RunSettings& settings, RunScreen& screen, RunClock& clock,
                         std::span<RecordConsumer* const> consumers, OutputGuard* checked) {
  const int start_seconds = clock.SecondsNow();
  OutputGuard own_guard;
  if (checked == nullptr) {
    if (std::optional<RunOutcome> failed = CheckRun(settings, screen, own_guard)) return *failed;
  }
  Run run(settings, screen, clock, consumers, checked != nullptr ? *checked : own_guard);
  RunOutcome outcome;
  Status failure = run.WalkAll();
  const int end_seconds = clock.SecondsNow();
  // A stop may come as the failure it causes, such as a write to a pipe
  // whose reader has gone.
  bool stopped = screen.StopRequested();
  if (failure.ok() && run.inputs_read() > 0 && !stopped) {
    failure = run.Finish();
    stopped = failure.IsStopped() && screen.StopRequested();
  } else {
    run.AbandonFrom(0);
  }
  outcome.records_written = run.records_written();
  outcome.input_failures = run.input_failures();
  if (stopped) {
    outcome.kind = RunOutcome::Kind::kStopped;
  } else if (failure.ok()) {
    outcome.kind = RunOutcome::Kind::kCompleted;
    screen.ShowInformation(SummaryText(run.records_written(), run.file_count(),
                                       ElapsedSeconds(start_seconds, end_seconds)));
  } else if (run.refused()) {
    outcome.kind = RunOutcome::Kind::kRefused;
    screen.ShowRefusal(failure.message());
  } else {
    // Lines may be missing from the file, so the run is not reported as done.
    outcome.kind = RunOutcome::Kind::kOutputFailed;
    screen.ShowError("Cannot write output file " + failure.message());
    outcome.failure = std::move(failure);
  }
  screen.SetProgressValue(0);
  screen.SetStatusText("");
  return outcome;
}

}  // namespace varnel
