// Sums and merges the calls of a line's periods.
#include "report/flags/period_table.h"

namespace varnel {

// Gathers calls into one entry for each line and period, held in a vector that a hash index points
// into. A merge walks the table with fewer entries. A line must not be 0, which marks a free slot
// of the index.
void PeriodEntry::AddPrefix(std::uint32_t prefix) {
  const auto at = std::lower_bound(prefixes.begin(), prefixes.end(), prefix);
  if (at == prefixes.end() || *at != prefix) prefixes.insert(at, prefix);
}

void PeriodEntry::Merge(const PeriodEntry& other) {
  sums.Merge(other.sums);
  for (const std::uint32_t prefix : other.prefixes) AddPrefix(prefix);
}

PeriodEntry& PeriodTable::At(std::uint64_t line, std::int32_t period) {
  std::uint32_t& index = index_[{line, period}];
  if (index == 0) {
    entries_.push_back({});
    entries_.back().line = line;
    entries_.back().period = period;
    // The size after the append is the index plus one: 1 for entries_[0].
    index = static_cast<std::uint32_t>(entries_.size());
  }
  return entries_[index - 1];
}

void PeriodTable::MergeFrom(PeriodTable& other) {
  if (other.entries_.size() > entries_.size()) std::swap(*this, other);
  for (const PeriodEntry& entry : other.entries_) At(entry.line, entry.period).Merge(entry);
  other = PeriodTable();
}

}  // namespace varnel
