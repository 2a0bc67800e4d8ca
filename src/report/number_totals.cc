#include "report/number_totals.h"

#include <algorithm>

#include "report/parallel_parts.h"

namespace varnel {

void NumberTotals::AddCalls(std::size_t part, std::span<const NumberCall> calls) {
  std::array<std::uint64_t, 64> hashes;
  const std::size_t count = std::min(calls.size(), hashes.size());
  for (std::size_t i = 0; i < count; ++i) hashes[i] = NumberKeyHash()(calls[i].key);
  Part& to = (*parts_)[part];
  const std::lock_guard lock(to.mutex);
  // Every slot asked for first, then counted into: the fetches overlap.
  for (std::size_t i = 0; i < count; ++i) {
    if (IsShortNumberKey(calls[i].key)) {
      to.short_keys.Prefetch(hashes[i]);
    } else {
      to.long_keys.Prefetch(hashes[i]);
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    const NumberCall& call = calls[i];
    CallTotals& totals = IsShortNumberKey(call.key)
                             ? to.short_keys.Find(ShortKey{call.key.high}, hashes[i])
                             : to.long_keys.Find(call.key, hashes[i]);
    totals.Add(call.duration, call.units);
  }
  if (calls.size() > count) AddCalls(part, calls.subspan(count));
}

void NumberTotals::AddTexts(NumberTexts& texts) {
  const std::lock_guard lock(texts_mutex_);
  for (const auto& [number, totals] : texts) texts_[number].Add(totals);
  texts.clear();
}

template <typename F>
void NumberTotals::ForEachInPart(std::size_t part, F&& f) const {
  const Part& from = (*parts_)[part];
  from.short_keys.ForEach([&](const ShortKey& key, const CallTotals& totals) {
    f(NumberRow{ShortNumberKey(key.high), nullptr, totals});
  });
  from.long_keys.ForEach([&](const NumberKey& key, const CallTotals& totals) {
    f(NumberRow{key, nullptr, totals});
  });
}

std::size_t NumberTotals::size() const {
  std::size_t size = texts_.size();
  for (const Part& part : *parts_) size += part.short_keys.size() + part.long_keys.size();
  return size;
}

std::vector<NumberRow> NumberTotals::Ranked(std::size_t limit) const {
  if (limit < size()) return Best(limit);
  // Every number: each part sorted on a thread of its own, then the sorted
  // runs merged pairwise.
  std::vector<std::size_t> starts = {0};
  for (const Part& part : *parts_) {
    starts.push_back(starts.back() + part.short_keys.size() + part.long_keys.size());
  }
  std::vector<NumberRow> rows(size());
  const auto by_rank = [](const NumberRow& a, const NumberRow& b) { return RanksBefore(a, b); };
  ForEachPart(kParts + 1, [&](std::size_t i) {
    auto at = rows.begin() + static_cast<std::ptrdiff_t>(starts[i]);
    const auto first = at;
    if (i < kParts) {
      ForEachInPart(i, [&](const NumberRow& row) { *at++ = row; });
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
    for (std::size_t part = 0; part < kParts; ++part) ForEachInPart(part, offer);
    for (const auto& [number, totals] : texts_) offer({NumberKey{}, &number, totals});
  }
  std::sort_heap(rows.begin(), rows.end(), by_rank);
  return rows;
}

void NumberCounter::HandOn(std::size_t part) {
  totals_.AddCalls(part, std::span(pending_[part]).first(counts_[part]));
  counts_[part] = 0;
}

void NumberCounter::Flush() {
  for (std::size_t part = 0; part < NumberTotals::kParts; ++part) {
    if (counts_[part] > 0) HandOn(part);
  }
  if (!texts_.empty()) totals_.AddTexts(texts_);
}

}  // namespace varnel
