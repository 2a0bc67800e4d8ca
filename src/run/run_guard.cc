// The inputs and the outputs that a run's guard is told of before the run:
// standard streams by their identity, files by their paths.
#include "run/run_guard.h"

#include <cstdio>

#include "platform/file_identity.h"
#include "platform/paths.h"

namespace varnel {

Status GuardRunFiles(const RunSettings& settings, OutputGuard& guard) {
  for (const RunInput& input : settings.inputs) {
    if (input.standard_input) {
      guard.AddInput(platform::IdentityOfStream(stdin), "standard input");
    } else {
      guard.AddInput(platform::WithTrailingSeparator(input.directory) + input.name, input.name);
    }
  }
  if (settings.text_output && !settings.per_section_output) {
    const Status claimed = settings.output_to_stdout
                               ? guard.Claim(platform::IdentityOfStream(stdout), "standard output")
                               : guard.Claim(settings.output_path, settings.output_path);
    if (!claimed.ok()) return claimed;
  }
  for (const std::string& path : settings.other_outputs) {
    const Status claimed = path == "-"
                               ? guard.Claim(platform::IdentityOfStream(stdout), "standard output")
                               : guard.Claim(path, path);
    if (!claimed.ok()) return claimed;
  }
  return Status::Ok();
}

}  // namespace varnel
