// The consumer that counts a run's records for the totals CSV, the trunks
// CSV and the HTML report.
#ifndef VARNEL_REPORT_REPORT_CONSUMER_H_
#define VARNEL_REPORT_REPORT_CONSUMER_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/output_file.h"
#include "output/record_consumer.h"
#include "output/record_filter.h"
#include "report/concurrent_calls.h"
#include "report/flags/finding.h"
#include "report/report_figures.h"
#include "report/traffic_totals.h"
#include "report/trunks/installed_circuits.h"

namespace varnel {

// Where the trunk figures go, and what they are weighed against.
struct TrunkTargets {
  std::string csv_path;  // the CSV of the figures; empty for none
  // The circuits installed on the groups, read from the file at
  // circuits_path; none without one.
  InstalledCircuits circuits;
  std::string circuits_path;
};

// Where a run's totals and report go; an empty path leaves that file out,
// and "-" writes it to standard output.
struct ReportTargets {
  std::string totals_path;  // the CSV of totals per calling number
  std::string report_path;  // the HTML report
  // What shaped the run's records, which the page names.
  std::optional<RecordFilter> filter;
  std::optional<std::string> area_code;
  // What the rules found, ready before Finish, which the page shows first;
  // none when the rules do not run.
  const FlagFindings* flags = nullptr;
};

// Counts a run's records for the totals file, the trunks file and the HTML
// report. Each worker's encoder counts the numbers and the calls in progress
// into tables shared by all of them, and the rest, the calls of each trunk
// group too, in itself; it hands nothing on to Take. Finish merges what the
// encoders kept and writes the files.
class ReportConsumer final : public RecordConsumer {
 public:
  // With `trunks` the run's trunk figures are worked out too, for their file
  // and the report's trunk group section.
  explicit ReportConsumer(ReportTargets targets, std::optional<TrunkTargets> trunks = {});
  ~ReportConsumer() override;

  RecordEncoder& NewEncoder() override;
  [[nodiscard]] Status StartFile(const ConsumedFile& file) override;
  [[nodiscard]] Status StartSection(std::string_view tag, std::string_view date_text) override;
  // Writes both files and brings them onto the disk under their temporary
  // names; nothing is written before, so an abandoned run leaves nothing to
  // undo but those.
  [[nodiscard]] Status Prepare(const std::function<bool()>& stop_requested) override;
  // Delivers both files; prepares them first when Prepare was not called.
  [[nodiscard]] Status Finish() override;
  void Abandon() override;

  // What the report shows; set by Prepare.
  const ReportFigures& figures() const { return figures_; }

 private:
  class Encoder;

  ReportTargets targets_;
  std::optional<TrunkTargets> trunks_;
  NumberTotals calling_;
  NumberTotals called_;
  ConcurrentCalls concurrent_;
  std::vector<std::unique_ptr<Encoder>> encoders_;
  RunLog log_;
  ReportFigures figures_;
  bool prepared_ = false;
  std::unique_ptr<OutputFile> totals_file_;
  std::unique_ptr<OutputFile> trunks_file_;
  std::unique_ptr<OutputFile> report_file_;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_REPORT_CONSUMER_H_
