// Runs the rules that flag unusual traffic over a run's records and writes
// the findings as CSV.
#ifndef VARNEL_REPORT_FLAGS_FLAG_CONSUMER_H_
#define VARNEL_REPORT_FLAGS_FLAG_CONSUMER_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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
// database; Finish delivers the file. Each exchange's records are judged
// apart, since two sites can have the same local number: the file of a run
// of several has `exchange` as its first column and each exchange's rows in
// the order its first file came.
class FlagConsumer final : public RecordConsumer {
 public:
  // `csv_path` empty: no file. `history`, when given, lives as long as the
  // consumer.
  FlagConsumer(FlagOptions options, std::string csv_path, LineHistory* history = nullptr);
  ~FlagConsumer() override;

  RecordEncoder& NewEncoder() override;
  [[nodiscard]] Status StartFile(const ConsumedFile& file) override;
  bool NeedsRepeatedSectionStarts() const override { return false; }
  [[nodiscard]] Status Prepare(const std::function<bool()>& stop_requested) override;
  // Delivers the file; prepares it first when Prepare was not called.
  [[nodiscard]] Status Finish() override;
  void Abandon() override { file_.reset(); }

  // Where above_baseline finds the days before the run; before the run. The
  // history lives as long as the consumer.
  void UseHistory(LineHistory* history) { history_ = history; }
  // The history of each exchange by its name, in place of one for the whole
  // run; before the run. The histories live as long as the consumer.
  using Histories = std::function<LineHistory*(std::string_view exchange)>;
  void UseHistories(Histories histories) { histories_ = std::move(histories); }

  // What the rules found, in the first exchange; set by Prepare.
  const FlagFindings& findings() const { return findings_.front(); }
  // What they found in the exchange numbered `exchange`, none for a number
  // the run did not give; set by Prepare.
  const FlagFindings* findings_of(std::uint32_t exchange) const {
    return exchange < findings_.size() ? &findings_[exchange] : nullptr;
  }

 private:
  class Encoder;

  // The rules of the exchange numbered `exchange`, made on first use; safe
  // on any thread.
  FlagRules& RulesOf(std::uint32_t exchange);

  FlagOptions options_;
  std::mutex rules_mutex_;
  std::deque<FlagRules> rules_;         // by exchange; a deque keeps them in place
  std::vector<std::string> exchanges_;  // the names, by number
  std::string csv_path_;
  LineHistory* history_;
  Histories histories_;
  std::vector<std::unique_ptr<Encoder>> encoders_;
  std::deque<FlagFindings> findings_;  // by exchange; the first always there
  bool prepared_ = false;
  std::unique_ptr<OutputFile> file_;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_FLAG_CONSUMER_H_
