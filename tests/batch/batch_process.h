// Runs the batch tool as a process for the tests, through the shell to its
// end, or in the background until it is stopped: its exit status and what it
// wrote on its standard streams.
#ifndef VARNEL_TESTS_BATCH_BATCH_PROCESS_H_
#define VARNEL_TESTS_BATCH_BATCH_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/scratch_dir.h"

namespace varnel::testing {

struct BatchResult {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Where the batch tool's standard streams lead, apart from the files that
// catch them.
struct BatchStreams {
  std::string stdout_to;  // another target for standard output
  std::string stdin_from = "/dev/null";
  bool stdin_piped = false;  // stdin_from's bytes come through a pipe
};

// Runs the batch tool at `program` through the POSIX shell, its output
// streams caught in files of `dir`; `redirect` names another target for
// standard output.
BatchResult RunBatch(const std::string& program, const std::vector<std::string>& args,
                     const ScratchDir& dir, const std::string& redirect = "");
BatchResult RunBatch(const std::string& program, const std::vector<std::string>& args,
                     const ScratchDir& dir, const BatchStreams& streams);

// Starts the batch tool at `program` in the background, its standard output
// and error in the files `out` and `err`; -1 when it could not start.
pid_t StartBatch(const std::string& program, const std::vector<std::string>& args,
                 const std::string& out, const std::string& err);

// Waits at most `limit` for a process started by StartBatch to end: its exit
// status, 128 + the signal that ended it, or -1 when it goes on (it is then
// killed).
int WaitBatch(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace varnel::testing

#endif  // VARNEL_TESTS_BATCH_BATCH_PROCESS_H_
