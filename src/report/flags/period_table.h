// The calls of each line in each period (a day, a night), summed as they
// come, for the rules that need no call beside another: night_international
// and hot_destination.
#ifndef VARNEL_REPORT_FLAGS_PERIOD_TABLE_H_
#define VARNEL_REPORT_FLAGS_PERIOD_TABLE_H_

#include <algorithm>
#include <cstdint>
#include <vector>

#include "report/flags/call_log.h"
#include "report/flat_map.h"

namespace varnel {

// The calls of one line in one period, in any order.
struct PeriodEntry {
  std::uint64_t line = 0;
  std::int32_t period = 0;  // the day, or the day the night starts on
  CallSums sums;
  std::vector<std::uint32_t> prefixes;  // hot prefixes called, by index, sorted

  void AddPrefix(std::uint32_t prefix);
  void Merge(const PeriodEntry& other);
};

class PeriodTable {
 public:
  PeriodEntry& At(std::uint64_t line, std::int32_t period);
  // Takes over the entries of `other` and leaves it empty.
  void MergeFrom(PeriodTable& other);
  const std::vector<PeriodEntry>& entries() const { return entries_; }

 private:
  struct Key {
    std::uint64_t line = 0;
    std::int32_t period = 0;
    bool empty_slot() const { return line == 0; }
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::uint64_t operator()(const Key& key) const {
      std::uint64_t h = key.line ^ (static_cast<std::uint64_t>(key.period) * 0x9E3779B97F4A7C15u);
      h ^= h >> 31;
      h *= 0xBF58476D1CE4E5B9u;
      return h ^ (h >> 29);
    }
  };

  // One above the entry's index, 0 for a key not met yet.
  FlatMap<Key, std::uint32_t, KeyHash> index_;
  std::vector<PeriodEntry> entries_;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_PERIOD_TABLE_H_
