#include "run/extraction_run.h"

#include <cmath>
#include <memory>
#include <optional>

#include "billing/byte_stream.h"
#include "billing/section_scanner.h"
#include "output/output_destinations.h"
#include "output/record_filter.h"
#include "platform/paths.h"
#include "run/record_pipeline.h"

namespace varnel {
namespace {

constexpr int kSecondsPerDay = 24 * 60 * 60;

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
class FileProgress {
 public:
  FileProgress(RunScreen& screen, std::uint64_t file_size)
      : screen_(screen),
        max_(screen.ProgressMax()),
        bytes_per_step_(static_cast<double>(file_size) / max_) {
    screen_.SetProgressValue(0);
  }

  // As if each record added its 48 bytes and, when a step was due, reset the
  // count and moved the bar; the steps are worked out, not the records.
  void CountRecords(std::size_t count) {
    while (count > 0) {
      const std::int64_t due = RecordsToStep();
      if (static_cast<std::size_t>(due) > count) {
        step_bytes_ += 48 * static_cast<std::int64_t>(count);
        return;
      }
      count -= static_cast<std::size_t>(due);
      step_bytes_ = 0;
      if (value_ < max_) screen_.SetProgressValue(++value_);
    }
  }

 private:
  // The fewest records, at least one, whose bytes bring step_bytes_ up to
  // bytes_per_step_, compared as a record at a time would compare them.
  std::int64_t RecordsToStep() const {
    const auto reaches = [this](std::int64_t records) {
      return static_cast<double>(step_bytes_ + 48 * records) >= bytes_per_step_;
    };
    std::int64_t records = 1;
    const double missing = bytes_per_step_ - static_cast<double>(step_bytes_);
    if (missing > 48) records = static_cast<std::int64_t>(std::ceil(missing / 48));
    while (records > 1 && reaches(records - 1)) --records;
    while (!reaches(records)) ++records;
    return records;
  }

  RunScreen& screen_;
  int max_;
  double bytes_per_step_;
  std::int64_t step_bytes_ = 0;
  int value_ = 0;
};

// One run's state from the opening of its output to its last file.
class Run {
 public:
  Run(const RunSettings& settings, RunScreen& screen, RunClock& clock)
      : settings_(settings),
        screen_(screen),
        clock_(clock),
        destinations_({settings.per_section_output, settings.output_path, settings.output_to_stdout,
                       settings.output_dir}) {
    format_.widths = InitWidths();
    filter_ = {settings.filter_on, ChooseFilterField(settings.filter_position),
               settings.filter_text};
    format_.pad_gap = 5;
    format_.delimited = settings.delimited;
    format_.delimiter = ChooseDelimiter(settings.delimiter_text);
    format_.fields = SelectFields(settings.field_checks);
  }

  bool HasFields() const { return format_.fields.count() > 0; }

  // False when an output file failed; output_failure_ then tells why.
  bool WalkAll() {
    if (!Record(destinations_.OpenRunOutput())) return false;
    LineWriter writer(format_);
    int file_index = 0;
    for (const RunInput& input : settings_.inputs) {
      if (!WalkOne(input, ++file_index, writer)) return false;
      if (!Record(destinations_.CloseFileOutput())) return false;
    }
    return true;
  }

  Status CloseAll() { return destinations_.CloseRunOutput(); }
  const Status& output_failure() const { return output_failure_; }
  std::uint64_t records_written() const { return records_written_; }
  int input_failures() const { return input_failures_; }

 private:
  bool WalkOne(const RunInput& input, int file_index, const LineWriter& writer) {
    const std::string path = platform::WithTrailingSeparator(input.directory) + input.name;
    Status status;
    std::unique_ptr<FileStream> file = FileStream::Open(path, status);
    if (file != nullptr) {
      FileProgress progress(screen_, file->size());
      screen_.SetStatusText(StatusText(input.name, file_index, settings_.inputs.size()));
      status = Walk(*file, input.name, progress, writer);
      file.reset();
    }
    if (!output_failure_.ok()) return false;
    if (!status.ok()) {
      // One unreadable input does not spoil the others: say so and go on.
      ++input_failures_;
      screen_.ShowError("Cannot read input file " + status.message());
    }
    return true;
  }

  // The file's sections and records are found here, in order; the records are
  // decoded, filtered and formatted on the pipeline's workers. The pipeline's
  // writing thread then opens each section's file and writes the lines, in the
  // order of the file, while this thread reads on.
  Status Walk(FileStream& file, std::string_view name, FileProgress& progress,
              const LineWriter& writer) {
    SectionScanner scanner(file, name, [this] { return clock_.TodayYear(); });
    RecordPipeline pipeline(
        {settings_.area_code_on, settings_.area_code}, filter_, writer, workers_,
        [this](std::string_view lines, std::uint64_t line_count) {
          OutputFile& out = *destinations_.current();
          out.WriteText(lines);
          records_written_ += line_count;
          return out.status();
        },
        [this](std::string_view tag) { return destinations_.OpenSectionOutput(tag); });
    for (;;) {
      const ScanStep step = scanner.Next();
      switch (step.kind) {
        case ScanStep::Kind::kSection:
          if (!pipeline.SubmitSection(step.tag)) return OutputFailed(pipeline);
          break;
        case ScanStep::Kind::kRecords:
          // Every record read counts towards the progress, whether or not the
          // filter lets it through.
          progress.CountRecords(step.record_count());
          if (!pipeline.Submit(step, scanner.date())) return OutputFailed(pipeline);
          pipeline.ReleaseInput();
          break;
        case ScanStep::Kind::kEnd:
          if (!pipeline.Drain()) return OutputFailed(pipeline);
          return scanner.status();
      }
    }
  }

  // The input was fine as far as it was read.
  Status OutputFailed(const RecordPipeline& pipeline) {
    Record(pipeline.failure());
    return Status::Ok();
  }

  // Keeps the first output failure; true while there is none.
  bool Record(const Status& status) {
    if (!status.ok() && output_failure_.ok()) output_failure_ = status;
    return output_failure_.ok();
  }

  const RunSettings& settings_;
  RunScreen& screen_;
  RunClock& clock_;
  OutputDestinations destinations_;
  LineFormat format_;
  RecordFilter filter_;
  unsigned workers_ = RecordPipeline::DefaultWorkers();
  std::uint64_t records_written_ = 0;
  int input_failures_ = 0;
  Status output_failure_;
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
  return elapsed < 0 ? elapsed + kSecondsPerDay : elapsed;
}

RunOutcome ExtractionRun(const RunSettings& settings, RunScreen& screen, RunClock& clock) {
  const int start_seconds = clock.SecondsNow();
  Run run(settings, screen, clock);
  RunOutcome outcome;
  if (settings.inputs.empty()) {
    screen.ShowError(kNoInputMessage);
    return outcome;
  }
  if (!run.HasFields()) {
    screen.ShowError(kNoFieldMessage);
    return outcome;
  }

  const bool walked = run.WalkAll();
  const int end_seconds = clock.SecondsNow();
  const Status closed = run.CloseAll();
  outcome.records_written = run.records_written();
  outcome.input_failures = run.input_failures();
  const Status& failure = walked ? closed : run.output_failure();
  if (failure.ok()) {
    outcome.kind = RunOutcome::Kind::kCompleted;
    screen.ShowInformation(SummaryText(run.records_written(), settings.inputs.size(),
                                       ElapsedSeconds(start_seconds, end_seconds)));
  } else {
    // Lines may be missing from the file, so the run is not reported as done.
    outcome.kind = RunOutcome::Kind::kOutputFailed;
    screen.ShowError("Cannot write output file " + failure.message());
  }
  screen.SetProgressValue(0);
  screen.SetStatusText("");
  return outcome;
}

}  // namespace varnel
