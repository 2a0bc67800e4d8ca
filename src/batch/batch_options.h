// The batch tool's options: what the command line asks for, typed into the
// run's settings and the tool's own.
#ifndef VARNEL_BATCH_BATCH_OPTIONS_H_
#define VARNEL_BATCH_BATCH_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

#include "batch/flag_options.h"
#include "report/report_consumer.h"
#include "run/extraction_run.h"

namespace varnel {

struct BatchOptions {
  RunSettings settings;
  bool quiet = false;
  bool verbose = false;   // tell of the input bytes that are not read as records
  std::string database;   // an SQLite path, a postgresql:// or clickhouse:// URI; empty for none
  std::string watch_dir;  // with a database: the directory a collector loads from
  std::string exchange;   // with a database: the exchange the inputs come from; empty for none
  // Read back in place of the inputs, a target as `database` is one; empty
  // for none.
  std::string from_database;
  // What a read back takes: call dates "YYYY/MM/DD", both ends within, empty
  // for no end, and the exchanges, none for every one.
  std::string since;
  std::string until;
  std::vector<std::string> exchanges;
  double interval_s = 10;
  std::string collector_name;     // the watch's row in table collectors; empty for HOST:DIR
  double heartbeat_s = 60;        // an idle round saves the row once this has passed since the last
  double connect_timeout_s = 30;  // for the database server to answer
  double lock_timeout_s = 600;    // for a lock another loader holds, maybe for a whole file
  ReportTargets report;           // no paths: no totals and no report
  std::optional<FlagTargets> flags;    // none: no rule runs
  std::optional<TrunkTargets> trunks;  // none: no trunk figures
  // The lines, the totals or the report go to standard output, so the
  // summary goes to standard error.
  bool writes_standard_output = false;
};

// What the command line asks for: options to run with, or an exit status
// after help, the version or a usage message has been printed.
struct BatchCommand {
  std::optional<BatchOptions> options;
  int exit_status = 0;
};

BatchCommand ParseBatchCommand(int argc, const char* const* argv);

}  // namespace varnel

#endif  // VARNEL_BATCH_BATCH_OPTIONS_H_
