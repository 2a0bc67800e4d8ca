#include "report/number_totals.h"

#include <algorithm>

#include "report/parallel_parts.h"

namespace varnel {

void NumberTotals::AddText(std::string_view number, std::uint64_t duration, std::uint64_t units) {
  auto found = texts_.find(std::string(number));
  if (found == texts_.end()) found = texts_.emplace(std::string(number), CallTotals{}).first;
  found->second.Add(duration, units);
}

void NumberTotals::MergePart(std::size_t part, NumberTotals& other) {
  packed_[part].MergeFrom(other.packed_[part],
                          [](CallTotals& to, const CallTotals& from) { to.Add(from); });
}

void NumberTotals::MergeTexts(NumberTotals& other) {
  for (const auto& [number, totals] : other.texts_) texts_[number].Add(totals);
  other.texts_.clear();
}

std::size_t NumberTotals::size() const {
  std::size_t size = texts_.size();
  for (const auto& part : packed_) size += part.size();
  return size;
}

std::vector<NumberRow> NumberTotals::Ranked(std::size_t limit) const {
  if (limit < size()) return Best(limit);
  // Every number: each part sorted on a thread of its own, then the sorted
  // runs merged pairwise.
  std::vector<std::size_t> starts = {0};
  for (const auto& part : packed_) starts.push_back(starts.back() + part.size());
  std::vector<NumberRow> rows(size());
  const auto by_rank = [](const NumberRow& a, const NumberRow& b) { return RanksBefore(a, b); };
  ForEachPart(kParts + 1, [&](std::size_t i) {
    auto at = rows.begin() + static_cast<std::ptrdiff_t>(starts[i]);
    const auto first = at;
    if (i < kParts) {
      packed_[i].ForEach([&](const NumberKey& key, const CallTotals& totals) {
        *at++ = {key, nullptr, totals};
      });
    } else {
      for (const auto& [number, totals] : texts_) *at++ = {NumberKey{}, &number, totals};
    }
    std::sort(first, at, by_rank);
  });
  starts.push_back(rows.size());
  for (std::size_t width = 1; width < starts.size() - 1; width *= 2) {
    for (std::size_t i = 0; i + width < starts.size() - 1; i += 2 * width) {
      const std::size_t end = std::min(i + 2 * width, starts.size() - 1);
      std::inplace_merge(rows.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                         rows.begin() + static_cast<std::ptrdiff_t>(starts[i + width]),
                         rows.begin() + static_cast<std::ptrdiff_t>(starts[end]), by_rank);
    }
  }
  return rows;
}

std::vector<NumberRow> NumberTotals::Best(std::size_t limit) const {
  std::vector<NumberRow> rows;
  const auto by_rank = [](const NumberRow& a, const NumberRow& b) { return RanksBefore(a, b); };
  // A heap of the best `limit` so far, the last of them on top.
  const auto offer = [&](const NumberRow& row) {
    if (rows.size() < limit) {
      rows.push_back(row);
      std::push_heap(rows.begin(), rows.end(), by_rank);
    } else if (by_rank(row, rows.front())) {
      std::pop_heap(rows.begin(), rows.end(), by_rank);
      rows.back() = row;
      std::push_heap(rows.begin(), rows.end(), by_rank);
    }
  };
  if (limit > 0) {
    for (const auto& part : packed_) {
      part.ForEach([&](const NumberKey& key, const CallTotals& totals) {
        offer({key, nullptr, totals});
      });
    }
    for (const auto& [number, totals] : texts_) offer({NumberKey{}, &number, totals});
  }
  std::sort_heap(rows.begin(), rows.end(), by_rank);
  return rows;
}

}  // namespace varnel
