// Merges runs of findings, each sorted by ListsBefore, into one, on as many
// threads as there are processors.
#ifndef VARNEL_REPORT_FLAGS_FINDING_MERGE_H_
#define VARNEL_REPORT_FLAGS_FINDING_MERGE_H_

#include <vector>

#include "report/flags/finding.h"

namespace varnel {

// Points `out`, which it replaces, at every finding of `runs`, in
// ListsBefore order.
void MergeSortedRuns(const std::vector<std::vector<Finding>>& runs,
                     std::vector<const Finding*>& out);

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_FINDING_MERGE_H_
