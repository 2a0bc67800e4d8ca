// The batch tool's database runs: a load of the inputs, or a watch of a
// directory, into the database the options name, or a read of one back.
#ifndef VARNEL_BATCH_DATABASE_LOAD_H_
#define VARNEL_BATCH_DATABASE_LOAD_H_

#include <span>

#include "batch/batch_options.h"
#include "batch/batch_screen.h"
#include "output/record_consumer.h"
#include "report/flags/flag_consumer.h"
#include "run/run_screen.h"

namespace varnel {

// Loads the inputs into the database the options name, beside the text
// output when that is asked for too and the `others` consumers (the rules,
// totals and report); with a watch directory, keeps loading what appears
// there until SIGINT, SIGTERM or SIGHUP. `flags`, one of `others` when the
// rules run, takes the database's history and has its findings saved there.
// The result is the exit status.
int RunWithDatabase(const BatchOptions& options, BatchScreen& screen, RunClock& clock,
                    std::span<RecordConsumer* const> others, FlagConsumer* flags);

// Reads the records back from the database of --from-database, within the
// dates and exchanges asked for, and hands them to the text output and the
// `others` consumers as a run of files hands its own. The rules, when they
// run, take the database's history when one exchange is read. The result is
// the exit status.
int RunFromDatabase(const BatchOptions& options, BatchScreen& screen, RunClock& clock,
                    std::span<RecordConsumer* const> others, FlagConsumer* flags);

}  // namespace varnel

#endif  // VARNEL_BATCH_DATABASE_LOAD_H_
