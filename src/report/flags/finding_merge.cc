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

// Merges the runs' stretches into `out`, in order, by a heap of the runs.
void MergeInto(std::span<const std::span<Finding>> stretches, Finding* out) {
  struct Cursor {
    std::span<Finding> rest;
  };
  const auto later = [](const Cursor& a, const Cursor& b) {
    return ListsBefore(b.rest.front(), a.rest.front());
  };
  std::vector<Cursor> heap;
  for (const std::span<Finding> stretch : stretches) {
    if (!stretch.empty()) heap.push_back({stretch});
  }
  std::make_heap(heap.begin(), heap.end(), later);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    Cursor& next = heap.back();
    *out++ = std::move(next.rest.front());
    next.rest = next.rest.subspan(1);
    if (next.rest.empty()) {
      heap.pop_back();
    } else {
      std::push_heap(heap.begin(), heap.end(), later);
    }
  }
}

std::vector<std::span<Finding>> Whole(std::vector<std::vector<Finding>>& runs) {
  std::vector<std::span<Finding>> stretches;
  for (std::vector<Finding>& run : runs) stretches.emplace_back(run);
  return stretches;
}

}  // namespace

void MergeSortedRuns(std::vector<std::vector<Finding>>& runs, std::vector<Finding>& out) {
  std::size_t total = 0;
  for (const std::vector<Finding>& run : runs) total += run.size();
  out.clear();
  out.resize(total);
  const std::size_t threads =
      std::min<std::size_t>(platform::UsableProcessors(), total / kMergeAlone + 1);
  if (threads <= 1) {
    MergeInto(Whole(runs), out.data());
    runs.clear();
    return;
  }
  // The cuts: first_call values spread evenly over a sample of every run. A
  // stretch holds the findings from one cut to the next, of every run.
  std::vector<std::int64_t> sample;
  const std::size_t every = std::max<std::size_t>(1, total / (threads * 64));
  for (const std::vector<Finding>& run : runs) {
    for (std::size_t i = 0; i < run.size(); i += every) sample.push_back(run[i].first_call);
  }
  std::sort(sample.begin(), sample.end());
  std::vector<std::int64_t> cuts;
  for (std::size_t t = 1; t < threads; ++t) {
    const std::int64_t cut = sample[t * sample.size() / threads];
    if (cuts.empty() || cut > cuts.back()) cuts.push_back(cut);
  }
  const std::size_t pieces = cuts.size() + 1;
  // stretches[piece][run], and where each piece begins in `out`.
  std::vector<std::vector<std::span<Finding>>> stretches(pieces);
  std::vector<std::size_t> begins(pieces + 1, 0);
  for (std::vector<Finding>& run : runs) {
    std::size_t from = 0;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      std::size_t to = run.size();
      if (piece < cuts.size()) {
        to = static_cast<std::size_t>(
            std::lower_bound(
                run.begin() + static_cast<std::ptrdiff_t>(from), run.end(), cuts[piece],
                [](const Finding& f, std::int64_t cut) { return f.first_call < cut; }) -
            run.begin());
      }
      stretches[piece].emplace_back(run.data() + from, to - from);
      begins[piece + 1] += to - from;
      from = to;
    }
  }
  for (std::size_t piece = 1; piece <= pieces; ++piece) begins[piece] += begins[piece - 1];
  ForEachPart(pieces,
              [&](std::size_t piece) { MergeInto(stretches[piece], out.data() + begins[piece]); });
  runs.clear();
}

}  // namespace varnel
