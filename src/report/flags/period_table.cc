// Sums and merges the calls of a line's periods.
#include "report/flags/period_table.h"

namespace varnel {

void PeriodEntry::Add(const LineCall& call) {
  if (calls == 0) {
    first = last = call.start;
  } else {
    first = std::min(first, call.start);
    last = std::max(last, call.start);
  }
  ++calls;
  duration_s += call.duration_s;
  units += call.units;
  file_index = std::max(file_index, call.file_index);
}

void PeriodEntry::AddPrefix(std::uint32_t prefix) {
  const auto at = std::lower_bound(prefixes.begin(), prefixes.end(), prefix);
  if (at == prefixes.end() || *at != prefix) prefixes.insert(at, prefix);
}

void PeriodEntry::Merge(const PeriodEntry& other) {
  if (other.calls == 0) return;
  if (calls == 0) {
    first = other.first;
    last = other.last;
  } else {
    first = std::min(first, other.first);
    last = std::max(last, other.last);
  }
  calls += other.calls;
  duration_s += other.duration_s;
  units += other.units;
  file_index = std::max(file_index, other.file_index);
  for (const std::uint32_t prefix : other.prefixes) AddPrefix(prefix);
}

PeriodEntry& PeriodTable::At(std::uint64_t line, std::int32_t period) {
  std::uint32_t& index = index_[{line, period}];
  if (index == 0) {
    entries_.push_back({});
    entries_.back().line = line;
    entries_.back().period = period;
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
