#ifndef VARNEL_REPORT_NUMBER_TOTALS_H_
#define VARNEL_REPORT_NUMBER_TOTALS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/flat_map.h"
#include "report/number_key.h"

namespace varnel {

// Calls, seconds and units of some calls: of one number, one trunk group, one
// section or the whole run.
struct CallTotals {
  std::uint64_t calls = 0;
  std::uint64_t duration_s = 0;
  std::uint64_t units = 0;

  void Add(std::uint64_t duration, std::uint64_t call_units) {
    ++calls;
    duration_s += duration;
    units += call_units;
  }
  void Add(const CallTotals& other) {
    calls += other.calls;
    duration_s += other.duration_s;
    units += other.units;
  }
};

// One number and its totals, as a ranking lists it.
struct NumberRow {
  NumberKey key;
  const std::string* text = nullptr;  // for a number that does not pack
  CallTotals totals;

  std::string Number() const { return text != nullptr ? *text : UnpackNumber(key); }
};

// Most units first, then the number's text in byte order.
inline bool RanksBefore(const NumberRow& a, const NumberRow& b) {
  if (a.totals.units != b.totals.units) return a.totals.units > b.totals.units;
  if (a.text == nullptr && b.text == nullptr) return a.key < b.key;
  return a.Number() < b.Number();
}

using NumberTexts = std::unordered_map<std::string, CallTotals>;
using KeyTotals = FlatMap<NumberKey, CallTotals, NumberKeyHash>;

class NumberCounter;

// The totals of every number met, calling or called, in a run. Each worker
// counts its records into tables of its own (NumberCounter), so that a
// table's cache lines stay with one processor and no worker waits at a lock;
// Merge adds them up at the end. The short numbers are spread over kParts
// tables by their hash, so that the merge and the ranking go part by part on
// as many threads. The memory grows with the distinct numbers alone.
class NumberTotals {
 public:
  static constexpr std::size_t kParts = 64;

  static std::uint64_t HashOf(std::uint64_t high) { return NumberKeyHash()(ShortNumberKey(high)); }
  static std::size_t PartOf(std::uint64_t hash) { return static_cast<std::size_t>(hash >> 58); }

  // The high word of a short key, as the tables of the short numbers keep it.
  struct ShortKey {
    std::uint64_t high = 0;
    bool empty_slot() const { return high == 0; }
    friend bool operator==(const ShortKey&, const ShortKey&) = default;
  };
  struct ShortKeyHash {
    std::uint64_t operator()(const ShortKey& key) const { return HashOf(key.high); }
  };
  // Key and totals in 32 bytes: two slots a cache line.
  using ShortTotals = FlatMap<ShortKey, CallTotals, ShortKeyHash>;
  using Parts = std::array<ShortTotals, kParts>;

  // Takes over what the counters counted, once they have flushed, and
  // leaves them empty.
  void Merge(std::span<NumberCounter* const> counters);

  // What follows reads a table that nothing adds to any more.
  std::size_t size() const;
  // The first `limit` numbers by RanksBefore; the rows point into this table
  // and hold while it is left alone.
  std::vector<NumberRow> Ranked(std::size_t limit) const;

 private:
  // Calls f(row) for every number of run `run`: the parts, then the other
  // keys, then the texts.
  static constexpr std::size_t kRuns = kParts + 2;
  // Fewer numbers than this sort on one thread sooner than threads start.
  static constexpr std::size_t kSortAlone = std::size_t{1} << 17;
  template <typename F>
  void ForEachInRun(std::size_t run, F&& f) const;
  std::size_t RunSize(std::size_t run) const;
  std::vector<NumberRow> Best(std::size_t limit) const;

  Parts parts_;
  KeyTotals keys_;
  NumberTexts texts_;
};

// One worker's counts of the numbers, in tables of its own. A call's slot is
// asked for when the call comes and counted into kAhead calls later, so that
// the fetches of a table larger than the caches overlap.
class NumberCounter {
 public:
  void Add(std::string_view number, std::uint64_t duration, std::uint64_t units) {
    const std::optional<NumberKey> key = PackNumber(number);
    if (key && IsShortNumberKey(*key) && duration <= UINT32_MAX && units <= UINT32_MAX) {
      AddShort(key->high, static_cast<std::uint32_t>(duration), static_cast<std::uint32_t>(units));
    } else {
      AddOther(key, number, duration, units);
    }
  }
  // The same for a number known by the high word of its short key.
  void AddShort(std::uint64_t high, std::uint32_t duration, std::uint32_t units) {
    const std::uint64_t hash = NumberTotals::HashOf(high);
    parts_[NumberTotals::PartOf(hash)].Prefetch(hash);
    Waiting& waiting = waiting_[next_];
    if (waiting.high != 0) CountWaiting(waiting);
    waiting = {high, hash, duration, units};
    next_ = (next_ + 1) % kAhead;
  }
  // Counts the calls still waiting.
  void Flush();

 private:
  friend class NumberTotals;

  // Enough calls in flight to cover a fetch from memory, few enough that
  // the slots fetched are still in the cache when counted.
  static constexpr std::size_t kAhead = 16;
  // A call whose slot has been asked for; a high word of 0 for none.
  struct Waiting {
    std::uint64_t high = 0;
    std::uint64_t hash = 0;
    std::uint32_t duration = 0;
    std::uint32_t units = 0;
  };

  void CountWaiting(const Waiting& call) {
    parts_[NumberTotals::PartOf(call.hash)]
        .Find(NumberTotals::ShortKey{call.high}, call.hash)
        .Add(call.duration, call.units);
  }
  void AddOther(const std::optional<NumberKey>& key, std::string_view number,
                std::uint64_t duration, std::uint64_t units);

  NumberTotals::Parts parts_;
  std::array<Waiting, kAhead> waiting_{};
  std::size_t next_ = 0;
  KeyTotals keys_;
  NumberTexts texts_;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_NUMBER_TOTALS_H_
