// The most calls of a trunk group in progress at one instant, and the first
// instant they were, from two passes over the group's calls in any order, or
// one for a group of few calls.
#ifndef VARNEL_REPORT_TRUNKS_PEAK_CALLS_H_
#define VARNEL_REPORT_TRUNKS_PEAK_CALLS_H_

#include <cstdint>
#include <vector>

namespace varnel {

struct PeakCalls {
  std::uint64_t calls = 0;
  std::uint64_t at = 0;  // the first second of it, as the calls' starts are given
};

// Finds a group's peak without sorting the moments of all its calls. The
// first pass counts the starts and ends in buckets of time; the calls in
// progress at each bucket's edge are then a peak reached, and those at an
// edge plus the starts after it, up to the next edge, the most a bucket can
// reach. Only the buckets that may reach the highest edge are looked into:
// the second pass gathers their starts and ends, and these alone are
// sorted and walked. On a group's traffic the buckets looked into are a
// handful. A finder is kept from one group to the next, with its room.
//
// A call lasts from its start for its duration: a call that ends in the
// second another starts is not in progress with it, and one of no duration
// never is.
class PeakFinder {
 public:
  // Readies the finder for a group of `calls` calls whose starts lie in
  // [from, to).
  void Start(std::uint64_t from, std::uint64_t to, std::uint64_t calls);

  // The first pass: every call of the group, once.
  void Count(std::uint64_t start, std::uint32_t duration) {
    if (whole_) return Gather(start, duration);
    if (duration == 0) return;
    const std::uint64_t from = start - from_;
    ++counts_[2 * (from >> shift_)];
    // An end past the last start leaves no peak behind it.
    if (const std::uint64_t to = from + duration; to < span_) ++counts_[2 * (to >> shift_) + 1];
  }

  // Between the passes: picks the buckets to look into. False when there is
  // no second pass to make, as the first gathered every start and end.
  bool Narrow();

  // The second pass: the same calls again, in any order.
  void Gather(std::uint64_t start, std::uint32_t duration) {
    if (duration == 0) return;
    const std::uint64_t from = start - from_;
    if (LookedInto(from)) events_.push_back(from << 1 | 1);
    if (const std::uint64_t to = from + duration; to < span_ && LookedInto(to)) {
      events_.push_back(to << 1);
    }
  }

  // The peak, after the second pass; none of no calls in progress ever.
  PeakCalls Finish();

 private:
  // The calls in progress rise only at a start: a bucket without one
  // reaches nothing its edge does not.
  bool LookedInto(std::uint64_t second) const {
    const std::uint32_t* bucket = &counts_[2 * (second >> shift_)];
    return bucket[1] != 0 && bucket[0] + bucket[1] >= highest_;
  }

  std::uint64_t from_ = 0;
  std::uint64_t span_ = 0;
  // One bucket, looked into: the first pass gathers.
  bool whole_ = false;
  int shift_ = 0;  // a bucket is 2^shift_ seconds
  // Two numbers a bucket. In the first pass, its starts and its ends; from
  // Narrow on, the calls in progress at its first second before any of its
  // own starts and ends, and its starts.
  std::vector<std::uint32_t> counts_;
  std::uint32_t highest_ = 0;  // the most calls in progress at an edge
  // The starts and ends in the buckets looked into, as seconds from `from_`
  // doubled, and 1 for a start: in their order an end comes before a start
  // of the same second.
  std::vector<std::uint64_t> events_;
  std::vector<std::uint64_t> spare_;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_TRUNKS_PEAK_CALLS_H_
