// Cuts the runs at the same first_call values into stretches that threads
// merge side by side, each into its own place of the result.
#include "report/flags/finding_merge.h"

#include <algorithm>
#include <span>

#include "platform/processors.h"
#include "report/parallel_parts.h"

namespace varnel {
namespace {

// Fewer findings than this are merged on one thread sooner than threads start.
constexpr std::size_t kMergeAlone = 4096;

using Stretch = std::span<const Finding>;

// Merges the stretches into `out`, in order, by a heap of them.
void MergeInto(std::span<const Stretch> stretches, const Finding** out) {
  const auto later = [](const Stretch& a, const Stretch& b) {
    return ListsBefore(b.front(), a.front());
  };
  std::vector<Stretch> heap;
  for (const Stretch stretch : stretches) {
    if (!stretch.empty()) heap.push_back(stretch);
  }
  std::make_heap(heap.begin(), heap.end(), later);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    Stretch& next = heap.back();
    *out++ = &next.front();
    next = next.subspan(1);
    if (next.empty()) {
      heap.pop_back();
    } else {
      std::push_heap(heap.begin(), heap.end(), later);
    }
  }
}

// The first_call values at which the runs are cut into `pieces` stretches
// of about the same size: values spread evenly over a sample of every run.
std::vector<std::int64_t> Cuts(const std::vector<std::vector<Finding>>& runs, std::size_t total,
                               std::size_t pieces) {
  std::vector<std::int64_t> sample;
  const std::size_t every = std::max<std::size_t>(1, total / (pieces * 64));
  for (const std::vector<Finding>& run : runs) {
    for (std::size_t i = 0; i < run.size(); i += every) sample.push_back(run[i].first_call);
  }
  std::sort(sample.begin(), sample.end());
  std::vector<std::int64_t> cuts;
  for (std::size_t piece = 1; piece < pieces; ++piece) {
    const std::int64_t cut = sample[piece * sample.size() / pieces];
    if (cuts.empty() || cut > cuts.back()) cuts.push_back(cut);
  }
  return cuts;
}

}  // namespace

void MergeSortedRuns(const std::vector<std::vector<Finding>>& runs,
                     std::vector<const Finding*>& out) {
  std::size_t total = 0;
  for (const std::vector<Finding>& run : runs) total += run.size();
  out.assign(total, nullptr);
  const std::size_t threads =
      std::min<std::size_t>(platform::UsableProcessors(), total / kMergeAlone + 1);
  const std::vector<std::int64_t> cuts =
      threads > 1 ? Cuts(runs, total, threads) : std::vector<std::int64_t>();
  const std::size_t pieces = cuts.size() + 1;
  // stretches[piece] holds the piece of every run, and the piece begins at
  // begins[piece] in `out`.
  std::vector<std::vector<Stretch>> stretches(pieces);
  std::vector<std::size_t> begins(pieces + 1, 0);
  for (const std::vector<Finding>& run : runs) {
    const Stretch all(run);
    std::size_t from = 0;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      std::size_t to = all.size();
      if (piece < cuts.size()) {
        to = static_cast<std::size_t>(
            std::lower_bound(
                all.begin() + static_cast<std::ptrdiff_t>(from), all.end(), cuts[piece],
                [](const Finding& f, std::int64_t cut) { return f.first_call < cut; }) -
            all.begin());
      }
      stretches[piece].push_back(all.subspan(from, to - from));
      begins[piece + 1] += to - from;
      from = to;
    }
  }
  for (std::size_t piece = 1; piece <= pieces; ++piece) begins[piece] += begins[piece - 1];
  ForEachPart(pieces,
              [&](std::size_t piece) { MergeInto(stretches[piece], out.data() + begins[piece]); });
}

}  // namespace varnel
