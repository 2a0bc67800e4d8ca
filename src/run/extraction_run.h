// The extraction run: a run's settings, its checks, and the conversion of its
// inputs to the text output and the other consumers, with its outcome.
#ifndef VARNEL_RUN_EXTRACTION_RUN_H_
#define VARNEL_RUN_EXTRACTION_RUN_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/line_format.h"
#include "output/output_guard.h"
#include "output/record_consumer.h"
#include "output/record_filter.h"
#include "output/record_source.h"
#include "platform/status.h"
#include "run/run_screen.h"

namespace varnel {

inline constexpr std::string_view kNoInputMessage =
    "Please select atleast one input File to proceed";
inline constexpr std::string_view kNoFieldMessage = "Please select atleast one Option to print";

// One selected input file: the directory as the file list gives it and the
// name as it lists it; or standard input, named as the command line named it.
struct RunInput {
  std::string directory;
  std::string name;
  bool standard_input = false;
};

// The options one run takes from the window, or from the batch tool's
// command line, each as the run means it.
struct RunSettings {
  std::vector<RunInput> inputs;
  FieldSelection fields = SelectFields(kAllFields);  // in FieldId order
  bool delimited = true;
  std::string delimiter = ",";  // the text between the fields of a delimited line
  bool per_section_output = false;
  std::string output_path;
  bool output_to_stdout = false;  // single-file mode: the lines go to standard output
  std::string output_dir;
  // False when only the consumers a program adds take the records.
  bool text_output = true;
  // Put in front of short calling numbers; an empty one is on all the same,
  // and changes no number.
  std::optional<std::string> area_code;
  // Only the records it keeps are written; every record without one.
  std::optional<RecordFilter> filter;
  // The run's other targets (totals, report, database); none may be an input
  // or another output. "-" stands for standard output.
  std::vector<std::string> other_outputs;
  // Read in place of the inputs when given, such as the calls of a
  // database; it outlives the run. The inputs then name the files it reads
  // from, which no output may be, and are not read themselves. Its records come decoded already,
  // shaped by the area code they were kept with: the filter applies to them, and no area code may
  // be given.
  RecordSource* source = nullptr;
};

struct RunOutcome {
  enum class Kind {
    kCheckFailed,   // nothing selected to read or to print; nothing was opened
    kCompleted,     // the summary was shown
    kOutputFailed,  // an output file could not be written; no summary
    kRefused,       // an output is an input or another output; nothing was written
    kStopped,       // the screen asked for a stop; every output was left as it was
  };
  Kind kind = Kind::kCheckFailed;
  Status failure;  // of kOutputFailed: the output's failure, of the kind it was
  std::uint64_t records_written = 0;
  int input_failures = 0;  // inputs that could not be opened or read
};

// The run's checks, in their order: something to read (inputs or a source),
// something to print, and no output that is an input or another output.
// Shows the failure and gives its outcome; nothing when the run may go on,
// `guard` then knowing the inputs and holding the outputs known before the
// run.
std::optional<RunOutcome> CheckRun(const RunSettings& settings, RunScreen& screen,
                                   OutputGuard& guard);

// Converts the inputs to the text output the settings ask for, and hands the
// same records, in the same order, to `consumers` too. `checked`, when
// given, is the guard of a CheckRun that passed: the run then makes no
// checks of its own, and claims the files of its sections there.
RunOutcome ExtractionRun(const RunSettings& settings, RunScreen& screen, RunClock& clock,
                         std::span<RecordConsumer* const> consumers = {},
                         OutputGuard* checked = nullptr);

// Seconds since midnight of a time of day.
int ClockSeconds(int hour, int minute, int second);

// "m Minutes and r Seconds", m truncated toward zero and r of the seconds'
// sign.
std::string ElapsedText(int seconds);

// Seconds between two clock readings; a run that passes midnight still counts
// forward.
int ElapsedSeconds(int start_seconds, int end_seconds);

}  // namespace varnel

#endif  // VARNEL_RUN_EXTRACTION_RUN_H_
