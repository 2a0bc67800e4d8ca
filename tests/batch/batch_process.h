#ifndef VARNEL_TESTS_BATCH_BATCH_PROCESS_H_
#define VARNEL_TESTS_BATCH_BATCH_PROCESS_H_

#include <string>
#include <vector>

#include "platform/scratch_dir.h"

namespace varnel::testing {

struct BatchResult {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Runs the batch tool at `program` through the POSIX shell, its output
// streams caught in files of `dir`; `redirect` names another target for
// standard output.
BatchResult RunBatch(const std::string& program, const std::vector<std::string>& args,
                     const ScratchDir& dir, const std::string& redirect = "");

}  // namespace varnel::testing

#endif  // VARNEL_TESTS_BATCH_BATCH_PROCESS_H_
