// The number tables' shards, the handfuls of calls the workers gather for
// them, and the ranking of the numbers once the run is over.
#include "report/number_totals.h"

#include <algorithm>
#include <utility>

#include "report/parallel_parts.h"

namespace varnel {

// The lock is held for the whole handful, so a full one of 256 calls costs one locking instead of
// 256.
void NumberTotals::AddCalls(std::size_t shard, std::span<const ShortCall> calls) {
  Shard& to = (*shards_)[shard];
  const std::lock_guard lock(to.mutex);
  CountInto(to.totals, calls);
}

void NumberTotals::CountInto(ShortTotals& totals, std::span<const ShortCall> calls) {
  // A full handful of 256 calls goes through in four rounds of 64; the last round takes what is
  // left.
  for (std::size_t first = 0; first < calls.size(); first += kAtOnce) {
    const std::span<const ShortCall> some =
        calls.subspan(first, std::min(kAtOnce, calls.size() - first));
    std::array<std::uint64_t, kAtOnce> hashes;
    // Every slot asked for first, then counted into: the fetches overlap.
    for (std::size_t i = 0; i < some.size(); ++i) {
      // Kept for the second loop, so that each key is hashed once here for both the fetch and the
      // lookup.
      hashes[i] = HashOf(some[i].high);
      totals.Prefetch(hashes[i]);
    }
    for (std::size_t i = 0; i < some.size(); ++i) {
      totals.Find(ShortKey{some[i].high}, hashes[i]).Add(some[i].duration, some[i].units);
    }
  }
}

void NumberTotals::AddOthers(KeyTotals& keys, NumberTexts& texts) {
  const std::lock_guard lock(others_mutex_);
  keys_.MergeFrom(keys, [](CallTotals& to, const CallTotals& from) { to.Add(from); });
  for (const auto& [number, totals] : texts) texts_[number].Add(totals);
  // The worker keeps this table, so without clearing it a second Flush would count the same texts
  // again.
  texts.clear();
}

template <typename F>
void NumberTotals::ForEachInRun(std::size_t run, F&& f) const {
  if (run < kShards) {
    (*shards_)[run].totals.ForEach([&](const ShortKey& key, const CallTotals& totals) {
      f(NumberRow{ShortNumberKey(key.high), nullptr, totals});
    });
  } else if (run == kShards) {
    keys_.ForEach([&](const NumberKey& key, const CallTotals& totals) {
      f(NumberRow{key, nullptr, totals});
    });
  } else {
    // The row borrows the map's own key string, and its packed key stays zero: RanksBefore and
    // Number go by the text whenever it is set.
    for (const auto& [number, totals] : texts_) f(NumberRow{NumberKey{}, &number, totals});
  }
}

// Must number the runs just as ForEachInRun does, since Ranked reserves each run's place in its
// rows by these sizes.
std::size_t NumberTotals::RunSize(std::size_t run) const {
  if (run < kShards) return (*shards_)[run].totals.size();
  return run == kShards ? keys_.size() : texts_.size();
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
  // Every number: each shard sorted on a thread of its own, then the sorted
  // runs merged pairwise.
  std::vector<std::size_t> starts = {0};
  // Run sizes of 5, 3 and 4 give starts 0, 5, 8 and 12: run i fills the rows from starts[i] up to
  // starts[i + 1], and the last start is the total.
  for (std::size_t run = 0; run < kRuns; ++run) starts.push_back(starts.back() + RunSize(run));
  // Made at full size beforehand, so that the parts can write their separate ranges at the same
  // time without a lock.
  std::vector<NumberRow> rows(starts.back());
  const auto by_rank = [](const NumberRow& a, const NumberRow& b) { return RanksBefore(a, b); };
  ForEachPart(kRuns, [&](std::size_t run) {
    auto at = rows.begin() + static_cast<std::ptrdiff_t>(starts[run]);
    const auto first = at;
    ForEachInRun(run, [&](const NumberRow& row) { *at++ = row; });
    std::sort(first, at, by_rank);
  });
  // The width counts sorted runs, not rows, and doubles each pass. With 18 runs the widths are 1,
  // 2, 4, 8 and 16; runs 16 and 17 are joined in the first pass, then wait until the last one
  // merges them with the first sixteen.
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
      // With a limit of 2 and units 50, 30 and 40, the top is 30 when 40 arrives; 40 ranks before
      // it and takes its place, leaving 50 and 40.
      std::pop_heap(rows.begin(), rows.end(), by_rank);
      rows.back() = row;
      std::push_heap(rows.begin(), rows.end(), by_rank);
    }
  };
  // With a limit of 0 the heap stays empty, and offer would read the front of an empty vector.
  if (limit > 0) {
    for (std::size_t run = 0; run < kRuns; ++run) ForEachInRun(run, offer);
  }
  std::sort_heap(rows.begin(), rows.end(), by_rank);
  return rows;
}

void NumberCounter::HandOn(std::size_t shard) {
  totals_.AddCalls(shard, std::span(pending_[shard]).first(counts_[shard]));
  // AddShort writes at this count, so it has to restart at 0: after a full handful the next call
  // would otherwise land past the end of the array.
  counts_[shard] = 0;
}

// Needs no lock, as both tables belong to this worker until Flush hands them on.
void NumberCounter::AddOther(const std::optional<NumberKey>& key, std::string_view number,
                             std::uint64_t duration, std::uint64_t units) {
  if (key) {
    keys_[*key].Add(duration, units);
  } else {
    texts_[std::string(number)].Add(duration, units);
  }
}

// Has to run after a worker's last call and before the totals are read: nothing else hands on a
// partly filled handful or the other numbers.
void NumberCounter::Flush() {
  for (std::size_t shard = 0; shard < NumberTotals::kShards; ++shard) {
    if (counts_[shard] > 0) HandOn(shard);
  }
  if (keys_.size() > 0 || !texts_.empty()) totals_.AddOthers(keys_, texts_);
}

}  // namespace varnel
