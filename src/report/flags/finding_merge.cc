// Cuts the runs at the same first_call values into stretches that threads
// merge side by side, each into its own place of the result.
#include "report/flags/finding_merge.h"

#include <algorithm>
#include <span>

namespace varnel {
namespace {

// Fewer findings than this are merged on one thread sooner than threads start.
constexpr std::size_t kMergeAlone = 4096;

using Key = FindingKey;
using Stretch = std::span<const Key>;

bool KeyBefore(const Key& a, const Key& b) {
  if (a.first_call != b.first_call) return a.first_call < b.first_call;
  return ListsBefore(*a.finding, *b.finding);
}

// Merges the stretches into `out`, in order, by a heap of them.
void MergeInto(std::span<const Stretch> stretches, const Finding** out) {
  const auto later = [](const Stretch& a, const Stretch& b) {
    return KeyBefore(b.front(), a.front());
  };
  std::vector<Stretch> heap;
  for (const Stretch stretch : stretches) {
    if (!stretch.empty()) heap.push_back(stretch);
  }
  std::make_heap(heap.begin(), heap.end(), later);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    Stretch& next = heap.back();
    *out++ = next.front().finding;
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
std::vector<std::int64_t> Cuts(std::span<const Stretch> runs, std::size_t total,
                               std::size_t pieces) {
  std::vector<std::int64_t> sample;
  const std::size_t every = std::max<std::size_t>(1, total / (pieces * 64));
  for (const Stretch run : runs) {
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

std::vector<FindingKey> KeysOf(const std::vector<Finding>& findings) {
  std::vector<FindingKey> keys;
  keys.reserve(findings.size());
  for (const Finding& finding : findings) keys.push_back({finding.first_call, &finding});
  return keys;
}

void MergeSortedRuns(std::span<const std::vector<FindingKey>> runs, WorkTeam& team,
                     std::vector<const Finding*>& out) {
  std::vector<Stretch> all;
  std::size_t total = 0;
  for (const std::vector<FindingKey>& run : runs) {
    all.emplace_back(run);
    total += run.size();
  }
  out.assign(total, nullptr);
  const std::size_t threads = std::min(team.size(), total / kMergeAlone + 1);
  const std::vector<std::int64_t> cuts =
      threads > 1 ? Cuts(all, total, threads) : std::vector<std::int64_t>();
  const std::size_t pieces = cuts.size() + 1;
  // stretches[piece] holds the piece of every run, and the piece begins at
  // begins[piece] in `out`.
  std::vector<std::vector<Stretch>> stretches(pieces);
  std::vector<std::size_t> begins(pieces + 1, 0);
  for (const Stretch run : all) {
    std::size_t at = 0;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      std::size_t to = run.size();
      if (piece < cuts.size()) {
        to = static_cast<std::size_t>(
            std::lower_bound(
                run.begin() + static_cast<std::ptrdiff_t>(at), run.end(), cuts[piece],
                [](const Key& key, std::int64_t cut) { return key.first_call < cut; }) -
            run.begin());
      }
      stretches[piece].push_back(run.subspan(at, to - at));
      begins[piece + 1] += to - at;
      at = to;
    }
  }
  for (std::size_t piece = 1; piece <= pieces; ++piece) begins[piece] += begins[piece - 1];
  team.ForEach(pieces, [&](std::size_t piece, std::size_t) {
    MergeInto(stretches[piece], out.data() + begins[piece]);
  });
}

}  // namespace varnel
