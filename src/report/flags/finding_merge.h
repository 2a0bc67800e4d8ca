// Merges runs of findings, each sorted by ListsBefore, into one, on the
// threads of a team.
#ifndef VARNEL_REPORT_FLAGS_FINDING_MERGE_H_
#define VARNEL_REPORT_FLAGS_FINDING_MERGE_H_

#include <cstdint>
#include <span>
#include <vector>

#include "report/flags/finding.h"
#include "report/flags/work_team.h"

namespace varnel {

// A finding's first call beside it, for the merge: the findings lie far
// apart in memory, and nearly all differ in their first call, so that the
// merge reads them seldom.
struct FindingKey {
  std::int64_t first_call;
  const Finding* finding;
};

// The keys of findings sorted by ListsBefore, in their order; best made
// where the findings were, while they are in the processor's caches.
std::vector<FindingKey> KeysOf(const std::vector<Finding>& findings);

// Points `out`, which it replaces, at every finding of `runs`, in
// ListsBefore order.
void MergeSortedRuns(std::span<const std::vector<FindingKey>> runs, WorkTeam& team,
                     std::vector<const Finding*>& out);

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_FINDING_MERGE_H_
