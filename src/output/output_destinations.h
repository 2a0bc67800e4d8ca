#ifndef VARNEL_OUTPUT_OUTPUT_DESTINATIONS_H_
#define VARNEL_OUTPUT_OUTPUT_DESTINATIONS_H_

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "output/output_file.h"
#include "output/output_guard.h"
#include "platform/status.h"

namespace varnel {

// Where one run's lines go: one file for the whole run, or one file per day
// section named after its tag. At most one output file is open at a time.
// One object serves one run.
class OutputDestinations {
 public:
  struct Settings {
    bool per_section = false;
    std::string output_path;        // single-file mode
    bool output_to_stdout = false;  // single-file mode, instead of output_path
    std::string output_dir;         // per-section mode
    // Each section's file is claimed here before it is opened.
    OutputGuard* guard = nullptr;
  };

  explicit OutputDestinations(Settings settings) : settings_(std::move(settings)) {}

  // Single-file mode: creates or empties the output file. Per-section mode:
  // nothing.
  Status OpenRunOutput();
  // Per-section mode: closes the previous section's file and opens this
  // tag's. The first opening of a file in a run empties it; a later section
  // with the same tag adds to it, so that no section's lines are lost.
  Status OpenSectionOutput(std::string_view tag);
  // Per-section mode: closes the last section's file of an input file.
  Status CloseFileOutput();
  // Closes every file still open.
  Status CloseRunOutput();

  // The current output, or null when none is open.
  OutputFile* current() { return current_.get(); }

  // "tgcbr" + tag + ".txt" in the section directory.
  static std::string SectionPath(std::string_view output_dir, std::string_view tag);

 private:
  Status CloseCurrent();

  Settings settings_;
  std::unique_ptr<OutputFile> current_;
  std::set<std::string, std::less<>> opened_;
};

}  // namespace varnel

#endif  // VARNEL_OUTPUT_OUTPUT_DESTINATIONS_H_
