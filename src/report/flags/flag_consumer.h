// Runs the rules that flag unusual traffic over a run's records and writes
// the findings as CSV.
#ifndef VARNEL_REPORT_FLAGS_FLAG_CONSUMER_H_
#define VARNEL_REPORT_FLAGS_FLAG_CONSUMER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/output_file.h"
#include "output/record_consumer.h"
#include "report/flags/finding.h"
#include "report/flags/flag_options.h"
#include "report/flags/flag_rules.h"
#include "report/flags/line_history.h"

namespace varnel {

// Each worker's encoder feeds the rules its records with a valid date and
// time, and hands nothing on to Take. Prepare judges them, writes the CSV
// file when a path is given, and keeps the findings for the report and the
// database; Finish delivers the file.
class FlagConsumer final : public RecordConsumer {
 public:
  // `csv_path` empty: no file. `history`, when given, lives as long as the
  // consumer.
  FlagConsumer(FlagOptions options, std::string csv_path, LineHistory* history = nullptr);
  ~FlagConsumer() override;

  RecordEncoder& NewEncoder() override;
  bool NeedsRepeatedSectionStarts() const override { return false; }
  [[nodiscard]] Status Prepare(const std::function<bool()>& stop_requested) override;
  // Delivers the file; prepares it first when Prepare was not called.
  [[nodiscard]] Status Finish() override;
  void Abandon() override { file_.reset(); }

  // Where above_baseline finds the days before the run; before the run. The
  // history lives as long as the consumer.
  void UseHistory(LineHistory* history) { history_ = history; }

  // What the rules found; set by Prepare.
  const FlagFindings& findings() const { return findings_; }

 private:
  class Encoder;

  FlagRules rules_;
  std::string csv_path_;
  LineHistory* history_;
  std::vector<std::unique_ptr<Encoder>> encoders_;
  FlagFindings findings_;
  bool prepared_ = false;
  std::unique_ptr<OutputFile> file_;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_FLAG_CONSUMER_H_
