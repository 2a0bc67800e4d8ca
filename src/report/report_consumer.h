// The consumer that counts a run's records for the totals CSV, the trunks
// CSV and the HTML report, each exchange of the run apart.
#ifndef VARNEL_REPORT_REPORT_CONSUMER_H_
#define VARNEL_REPORT_REPORT_CONSUMER_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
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
  CircuitsList circuits;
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
  // In a run of several exchanges, what they found in each, by its number,
  // which the page shows with the exchange's figures.
  std::function<const FlagFindings*(std::uint32_t exchange)> exchange_flags = {};
};

// Counts a run's records for the totals file, the trunks file and the HTML
// report. Each worker's encoder counts the numbers and the calls in progress
// into tables shared by all of them, and the rest, the calls of each trunk
// group too, in itself; it hands nothing on to Take. Finish merges what the
// encoders kept and writes the files. The records of each exchange are
// counted apart, since two sites can have the same local number: a run of
// several writes the totals and trunks rows of each, `exchange` their first
// column, in the order the exchanges' first files came.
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

  // What the report shows, of the first exchange; set by Prepare.
  const ReportFigures& figures() const { return figures_; }
  // The trunk groups the circuits list names that no call of the run used,
  // each with its exchange as the list names it (empty for a list that names
  // none); set by Prepare.
  const std::vector<std::pair<std::string, TrunkGroup>>& idle_listed_groups() const {
    return idle_listed_groups_;
  }

 private:
  class Encoder;
  // What the encoders count of one exchange's records into shared tables.
  struct SharedCounts {
    NumberTotals calling;
    NumberTotals called;
    ConcurrentCalls concurrent;
  };

  // The tables of the exchange numbered `exchange`, made on first use; safe
  // on any thread.
  SharedCounts& CountsOf(std::uint32_t exchange);
  // What the encoders counted of an exchange's trunk groups, and the days
  // its calls cover.
  struct TrunkParts {
    std::vector<TrunkCalls*> calls;
    CoveredDays days;
  };
  TrunkParts TrunkPartsOf(std::uint32_t exchange);
  // Once the encoders have flushed.
  ReportFigures FiguresOf(std::uint32_t exchange, RunLog log);
  void NoteIdleListedGroups(std::span<const std::optional<TrunkFigures>> trunks);
  // Works out each exchange's trunk figures into `trunks`, and writes their
  // file, on a thread of its own; what writing it came to goes to `status`.
  std::jthread StartTrunks(std::vector<std::optional<TrunkFigures>>& trunks, Status& status);
  // Writes the totals file on a thread of its own, the same way.
  std::jthread StartTotals(Status& status);
  // The page of the first exchange's figures and, after it, `others`.
  Status WriteReport(std::span<const ReportFigures> others);

  ReportTargets targets_;
  std::optional<TrunkTargets> trunks_;
  std::mutex counts_mutex_;
  std::deque<SharedCounts> counts_;               // by exchange; a deque keeps them in place
  std::vector<std::string> exchanges_;            // the names, by number
  std::uint32_t exchange_ = 0;                    // of the file the run is in
  std::vector<std::uint32_t> section_exchanges_;  // by section
  std::vector<std::unique_ptr<Encoder>> encoders_;
  std::vector<std::pair<std::string, TrunkGroup>> idle_listed_groups_;
  RunLog log_;
  ReportFigures figures_;
  bool prepared_ = false;
  std::unique_ptr<OutputFile> totals_file_;
  std::unique_ptr<OutputFile> trunks_file_;
  std::unique_ptr<OutputFile> report_file_;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_REPORT_CONSUMER_H_
