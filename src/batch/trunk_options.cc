// Reads the trunk options at the edge: the paths checked, the circuits file
// read whole and parsed into the groups' installed circuits.
#include "batch/trunk_options.h"

#include <cstdint>
#include <vector>

#include "batch/option_checks.h"
#include "platform/file.h"
#include "report/trunks/installed_circuits.h"

namespace varnel {
namespace {

// A list of circuits for every group of both directions takes a few
// megabytes; a file far larger is none.
constexpr std::size_t kMostCircuitsBytes = std::size_t{64} << 20;

// The whole text of the file at `path`, into `*text`.
Status ReadWholeFile(const std::string& path, std::string* text) {
  platform::File file;
  if (Status opened = file.Open(path, platform::File::Mode::kRead); !opened.ok()) return opened;
  // Reads in pieces of 64 KiB until a read yields nothing. The size is checked after each piece,
  // so the text outgrows the limit by one piece at most before the read is given up; a file of
  // exactly 64 MiB still passes. On an error `*text` may hold the part read so far.
  std::vector<std::uint8_t> piece(std::size_t{1} << 16);
  for (;;) {
    std::size_t count = 0;
    if (Status read = file.Read(piece, &count); !read.ok()) return read;
    if (count == 0) break;
    text->append(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
    if (text->size() > kMostCircuitsBytes) {
      return Status::BadInput(path + ": too large for a list of circuits");
    }
  }
  return file.Close();
}

}  // namespace

// CLI11 keeps references to the two path members and fills them while parsing, so the object must
// not be moved or copied before the parse is done. `watch` has to be registered already, for
// excludes() to name it.
TrunkOptions::TrunkOptions(CLI::App& app, const std::string& group, CLI::Option* watch) {
  trunks_ = app.add_option("--trunks", trunks_path_,
                           "per trunk group: calls, the busy hour and its traffic, the most "
                           "calls in progress and the circuits for 1 % blocking, as CSV; - "
                           "writes it to standard output")
                ->type_name("FILE.csv")
                ->excludes(watch)
                ->group(group);
  circuits_ = app.add_option("--circuits", circuits_path_,
                             "the circuits installed on trunk groups, CSV rows "
                             "direction,group,circuits (og,318,24), or after the header "
                             "exchange,direction,group,circuits rows of one exchange each "
                             "(north,og,318,24): their blocking and occupancy join the "
                             "figures of --trunks and --report")
                  ->type_name("FILE")
                  ->excludes(watch)
                  ->group(group);
}

std::optional<TrunkTargets> TrunkOptions::Targets(const ReportTargets& report) const {
  // Empty values are refused before anything else is decided, so an empty path below means that
  // the option was not given.
  RequireNonEmpty(trunks_, trunks_path_);
  RequireNonEmpty(circuits_, circuits_path_);
  if (trunks_->empty() && circuits_->empty()) return std::nullopt;
  // With --circuits alone the first path stays empty, and the figures go to the report only. The
  // circuits path is filled in at the end, after the list was read and parsed.
  TrunkTargets targets{trunks_path_, {}, {}};
  if (circuits_->empty()) return targets;
  // Checked before the file is opened, so a list that nothing would show is refused without being
  // read.
  if (trunks_->empty() && report.report_path.empty()) {
    throw CLI::ValidationError("--circuits", "needs --trunks or --report to show its figures");
  }
  std::string text;
  Status status = ReadWholeFile(circuits_path_, &text);
  // Parsed only when the read succeeded, so `status` holds whichever step failed first and one
  // throw serves both.
  if (status.ok()) status = ParseInstalledCircuits(text, circuits_path_, targets.circuits);
  if (!status.ok()) throw CLI::ValidationError("--circuits", status.message());
  targets.circuits_path = circuits_path_;
  return targets;
}

void WarnOfIdleListedGroups(const ReportConsumer& report, const TrunkTargets& trunks,
                            RunScreen& screen) {
  // The exchange is empty for a group listed without one, and then it is left out together with
  // its space; otherwise a name such as "north" comes before the direction and the group's number.
  for (const auto& [exchange, group] : report.idle_listed_groups()) {
    screen.ShowWarning("varnel-batch: " + trunks.circuits_path + ": " +
                       (exchange.empty() ? std::string() : exchange + " ") +
                       std::string(DirectionName(group.direction)) + " " +
                       std::to_string(group.id) + " is listed, but no call of this run used it");
  }
}

}  // namespace varnel
