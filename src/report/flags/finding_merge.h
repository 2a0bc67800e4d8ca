// Merges runs of findings, each sorted by ListsBefore, into one, on as many
// threads as there are processors.
#ifndef VARNEL_REPORT_FLAGS_FINDING_MERGE_H_
#define VARNEL_REPORT_FLAGS_FINDING_MERGE_H_

#include <vector>

#include "report/flags/finding.h"

namespace varnel {

// Moves every finding of `runs` into `out`, which it replaces, in
// ListsBefore order; leaves `runs` empty.
void MergeSortedRuns(std::vector<std::vector<Finding>>& runs, std::vector<Finding>& out);

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_FINDING_MERGE_H_
