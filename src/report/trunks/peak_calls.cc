// Sizes the buckets of a group's calls, picks those that may hold the peak,
// and walks the starts and ends gathered from them.
#include "report/trunks/peak_calls.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "report/trunks/radix_sort.h"

namespace varnel {
namespace {

// A group of fewer calls has one bucket, looked into: its events are sorted
// whole, as cheaply as they would be counted, and gathered in one pass.
constexpr std::uint64_t kFewCalls = 64;

}  // namespace

void PeakFinder::Start(std::uint64_t from, std::uint64_t to, std::uint64_t calls) {
  from_ = from;
  span_ = std::max<std::uint64_t>(to - from, 1);
  // A bucket for about every call: a group's counts stay within the
  // processor's caches, and a bucket holds a few events. The counts are of
  // 32 bits; a group of more calls has its events sorted whole too.
  whole_ = calls < kFewCalls || calls > std::numeric_limits<std::uint32_t>::max();
  events_.clear();
  if (whole_) {
    shift_ = std::bit_width(span_);
    counts_ = {0, 1};
    highest_ = 0;
    return;
  }
  shift_ = std::bit_width((span_ - 1) / calls);
  counts_.assign(2 * (((span_ - 1) >> shift_) + 1), 0);
}

bool PeakFinder::Narrow() {
  if (whole_) return false;
  highest_ = 0;
  std::uint32_t in_progress = 0;
  for (std::size_t b = 0; b < counts_.size(); b += 2) {
    const std::uint32_t starts = counts_[b];
    const std::uint32_t ends = counts_[b + 1];
    counts_[b] = in_progress;
    counts_[b + 1] = starts;
    highest_ = std::max(highest_, in_progress);
    in_progress += starts - ends;
  }
  return true;
}

PeakCalls PeakFinder::Finish() {
  SortMoments(events_, spare_);
  PeakCalls peak;
  std::uint64_t in_progress = 0;
  std::uint64_t bucket = std::numeric_limits<std::uint64_t>::max();
  for (const std::uint64_t event : events_) {
    const std::uint64_t second = event >> 1;
    if (second >> shift_ != bucket) {
      bucket = second >> shift_;
      in_progress = counts_[2 * bucket];
    }
    in_progress += (event & 1) * 2 - 1;
    if (in_progress > peak.calls) peak = {in_progress, from_ + second};
  }
  return peak;
}

}  // namespace varnel
