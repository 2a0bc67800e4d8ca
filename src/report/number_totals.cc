#include "report/number_totals.h"

#include <algorithm>

namespace varnel {

bool RanksBefore(const NumberRow& a, const NumberRow& b) {
  if (a.totals.units != b.totals.units) return a.totals.units > b.totals.units;
  if (a.text == nullptr && b.text == nullptr) return a.key < b.key;
  return a.Number() < b.Number();
}

void NumberTotals::AddText(std::string_view number, std::uint64_t duration, std::uint64_t units) {
  auto found = texts_.find(std::string(number));
  if (found == texts_.end()) found = texts_.emplace(std::string(number), CallTotals{}).first;
  found->second.Add(duration, units);
}

void NumberTotals::Merge(NumberTotals& other) {
  packed_.MergeFrom(other.packed_, [](CallTotals& to, const CallTotals& from) { to.Add(from); });
  for (const auto& [number, totals] : other.texts_) texts_[number].Add(totals);
  other.texts_.clear();
}

std::vector<NumberRow> NumberTotals::Ranked(std::size_t limit) const {
  std::vector<NumberRow> rows;
  const auto offer = [&](NumberRow row) {
    if (rows.size() < limit) {
      rows.push_back(row);
      if (rows.size() == limit && limit < size())
        std::make_heap(rows.begin(), rows.end(), RanksBefore);
      return;
    }
    // A heap of the best `limit` so far, the last of them on top.
    if (!RanksBefore(row, rows.front())) return;
    std::pop_heap(rows.begin(), rows.end(), RanksBefore);
    rows.back() = row;
    std::push_heap(rows.begin(), rows.end(), RanksBefore);
  };
  if (limit >= size()) rows.reserve(size());
  if (limit > 0) {
    packed_.ForEach([&](const NumberKey& key, const CallTotals& totals) {
      offer({key, nullptr, totals});
    });
    for (const auto& [number, totals] : texts_) offer({NumberKey{}, &number, totals});
  }
  std::sort(rows.begin(), rows.end(), RanksBefore);
  return rows;
}

}  // namespace varnel
