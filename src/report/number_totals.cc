#include "report/number_totals.h"

#include <algorithm>

#include "report/parallel_parts.h"

namespace varnel {

void NumberTotals::Merge(std::span<NumberCounter* const> counters) {
  const auto add = [](CallTotals& to, const CallTotals& from) { to.Add(from); };
  ForEachPart(kParts, [&](std::size_t part) {
    for (NumberCounter* counter : counters) parts_[part].MergeFrom(counter->parts_[part], add);
  });
  for (NumberCounter* counter : counters) {
    keys_.MergeFrom(counter->keys_, add);
    for (const auto& [number, totals] : counter->texts_) texts_[number].Add(totals);
    counter->texts_.clear();
  }
}

template <typename F>
void NumberTotals::ForEachInRun(std::size_t run, F&& f) const {
  if (run < kParts) {
    parts_[run].ForEach([&](const ShortKey& key, const CallTotals& totals) {
      f(NumberRow{ShortNumberKey(key.high), nullptr, totals});
    });
  } else if (run == kParts) {
    keys_.ForEach([&](const NumberKey& key, const CallTotals& totals) {
      f(NumberRow{key, nullptr, totals});
    });
  } else {
    for (const auto& [number, totals] : texts_) f(NumberRow{NumberKey{}, &number, totals});
  }
}

std::size_t NumberTotals::RunSize(std::size_t run) const {
  if (run < kParts) return parts_[run].size();
  return run == kParts ? keys_.size() : texts_.size();
}

std::size_t NumberTotals::size() const {
  std::size_t size = 0;
  for (std::size_t run = 0; run < kRuns; ++run) size += RunSize(run);
  return size;
}

std::vector<NumberRow> NumberTotals::Ranked(std::size_t limit) const {
  const std::size_t count = size();
  if (limit < count) return Best(limit);
  if (count < kSortAlone) {
    std::vector<NumberRow> rows;
    rows.reserve(count);
    for (std::size_t run = 0; run < kRuns; ++run) {
      ForEachInRun(run, [&](const NumberRow& row) { rows.push_back(row); });
    }
    std::sort(rows.begin(), rows.end(),
              [](const NumberRow& a, const NumberRow& b) { return RanksBefore(a, b); });
    return rows;
  }
  // Every number: each part sorted on a thread of its own, then the sorted
  // runs merged pairwise.
  std::vector<std::size_t> starts = {0};
  for (std::size_t run = 0; run < kRuns; ++run) starts.push_back(starts.back() + RunSize(run));
  std::vector<NumberRow> rows(starts.back());
  const auto by_rank = [](const NumberRow& a, const NumberRow& b) { return RanksBefore(a, b); };
  ForEachPart(kRuns, [&](std::size_t run) {
    auto at = rows.begin() + static_cast<std::ptrdiff_t>(starts[run]);
    const auto first = at;
    ForEachInRun(run, [&](const NumberRow& row) { *at++ = row; });
    std::sort(first, at, by_rank);
  });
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
    for (std::size_t run = 0; run < kRuns; ++run) ForEachInRun(run, offer);
  }
  std::sort_heap(rows.begin(), rows.end(), by_rank);
  return rows;
}

void NumberCounter::AddOther(const std::optional<NumberKey>& key, std::string_view number,
                             std::uint64_t duration, std::uint64_t units) {
  if (key) {
    keys_[*key].Add(duration, units);
  } else {
    texts_[std::string(number)].Add(duration, units);
  }
}

void NumberCounter::Flush() {
  for (Waiting& waiting : waiting_) {
    if (waiting.high != 0) CountWaiting(waiting);
    waiting = Waiting();
  }
  next_ = 0;
}

}  // namespace varnel
