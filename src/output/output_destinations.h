// The output destinations of a run: its one file or one file per day section,
// all delivered together at the end or none at all.
#ifndef VARNEL_OUTPUT_OUTPUT_DESTINATIONS_H_
#define VARNEL_OUTPUT_OUTPUT_DESTINATIONS_H_

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "output/output_file.h"
#include "output/output_guard.h"
#include "platform/status.h"

namespace varnel {

// Where one run's lines go: one file for the whole run, or one file per day
// section named after its tag. Nothing is delivered before the run's end:
// then every file replaces its old one at once, or, when the run fails, none
// does. At most one output file is open at a time. One object serves one run.
class OutputDestinations {
 public:
  struct Settings {
    bool per_section = false;
    std::string output_path;        // single-file mode
    bool output_to_stdout = false;  // single-file mode, instead of output_path
    std::string output_dir;         // per-section mode
    // Each section's file is claimed here before it is opened.
    OutputGuard* guard = nullptr;
    // Told when a file must be written in place, not delivered whole.
    std::function<void(std::string_view warning)> warn;
  };

  explicit OutputDestinations(Settings settings) : settings_(std::move(settings)) {}

  // Single-file mode: readies the output file. Per-section mode: nothing.
  [[nodiscard]] Status OpenRunOutput();
  // Per-section mode: sets the previous section's file aside and opens this
  // tag's. A later section with the same tag adds to its file, so that no
  // section's lines are lost.
  [[nodiscard]] Status OpenSectionOutput(std::string_view tag);
  // Per-section mode: sets the last section's file of an input file aside.
  [[nodiscard]] Status CloseFileOutput();
  // Writes what is left of every file of the run and brings it onto the
  // disk, with one sync of the files' file system where the system has one,
  // and delivers none yet. `stop_requested` is asked between files, and a
  // stop it tells ends the step as Status::Stopped.
  [[nodiscard]] Status PrepareRunOutput(const std::function<bool()>& stop_requested);
  // Delivers every file of the run, each whole; prepares them first when
  // PrepareRunOutput did not.
  [[nodiscard]] Status CloseRunOutput();
  // Leaves every old file as it was.
  void Discard();

  // The current output, or null when none is open.
  OutputFile* current() { return current_; }

  // "tgcbr" + tag + ".txt" in the section directory.
  static std::string SectionPath(std::string_view output_dir, std::string_view tag);

 private:
  [[nodiscard]] Status Open(const std::string& path);
  [[nodiscard]] Status SetCurrentAside();
  [[nodiscard]] Status PrepareSections(const std::function<bool()>& stop_requested);
  [[nodiscard]] Status DeliverSections();

  Settings settings_;
  bool prepared_ = false;
  // Of the section files, to be synced once their new names are in.
  std::set<std::string> directories_;
  std::unique_ptr<OutputFile> single_;
  std::map<std::string, std::unique_ptr<OutputFile>, std::less<>> sections_;
  OutputFile* current_ = nullptr;
};

}  // namespace varnel

#endif  // VARNEL_OUTPUT_OUTPUT_DESTINATIONS_H_
