// The batch tool's options of the trunk figures: --trunks, the CSV of them,
// and --circuits, the list of installed circuits they are weighed against.
#ifndef VARNEL_BATCH_TRUNK_OPTIONS_H_
#define VARNEL_BATCH_TRUNK_OPTIONS_H_

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "report/report_consumer.h"
#include "run/run_screen.h"

namespace varnel {

class TrunkOptions {
 public:
  // Adds the options to `app`, in `group` of the help; neither goes with
  // `watch`.
  TrunkOptions(CLI::App& app, const std::string& group, CLI::Option* watch);

  // After the parse: the trunk targets when the options ask for trunk
  // figures, with the circuits file read. A usage error throws
  // CLI::ValidationError naming the option: an empty value, --circuits with
  // neither --trunks nor a report to show its figures, or a circuits file
  // that cannot be read or has a line that is no row of circuits.
  std::optional<TrunkTargets> Targets(const ReportTargets& report) const;

 private:
  CLI::Option* trunks_;
  CLI::Option* circuits_;
  std::string trunks_path_;
  std::string circuits_path_;
};

// Warns of each group that the circuits file lists and that carried no call,
// once the run is over.
void WarnOfIdleListedGroups(const ReportConsumer& report, const TrunkTargets& trunks,
                            RunScreen& screen);

}  // namespace varnel

#endif  // VARNEL_BATCH_TRUNK_OPTIONS_H_
