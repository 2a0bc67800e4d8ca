// The calls, seconds and units of every calling and called number of a run,
// counted by the workers into sharded tables.
#ifndef VARNEL_REPORT_NUMBER_TOTALS_H_
#define VARNEL_REPORT_NUMBER_TOTALS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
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

// One call of a number of 1 to 16 characters whose duration and units fit 32
// bits, as nearly every record gives, on its way into a NumberTotals: the
// high word of its key (see ShortNumberKey) and its figures in 16 bytes.
// Without default values, so that a counter's room for calls is not written
// before it is used.
struct ShortCall {
  std::uint64_t high;
  std::uint32_t duration;
  std::uint32_t units;
};

using NumberTexts = std::unordered_map<std::string, CallTotals>;
using KeyTotals = FlatMap<NumberKey, CallTotals, NumberKeyHash>;

// The totals of every number met, calling or called, shared by the workers
// of a run. The short numbers are spread over kShards tables by their hash,
// each behind a plain lock of its own, and reach them in handfuls
// (NumberCounter): all the tables of a large run outgrow the caches, one
// shard's table takes a handful of calls while it is in them, and the
// workers seldom meet at a lock. The memory grows with the distinct numbers
// alone.
class NumberTotals {
 public:
  static constexpr int kShardBits = 4;
  static constexpr std::size_t kShards = std::size_t{1} << kShardBits;

  static std::uint64_t HashOf(std::uint64_t high) { return NumberKeyHash()(ShortNumberKey(high)); }
  // The high bits of the hash: a shard's table places its keys by the low
  // ones.
  static std::size_t ShardOf(std::uint64_t hash) {
    return static_cast<std::size_t>(hash >> (64 - kShardBits));
  }

  // Counts calls whose keys all belong to `shard`; safe on any thread.
  void AddCalls(std::size_t shard, std::span<const ShortCall> calls);
  // Counts the other numbers, packed or not, and leaves both tables empty;
  // safe on any thread.
  void AddOthers(KeyTotals& keys, NumberTexts& texts);

  // What follows reads a table that no thread adds to any more.
  std::size_t size() const;
  // The first `limit` numbers by RanksBefore; the rows point into this table
  // and hold while it is left alone.
  std::vector<NumberRow> Ranked(std::size_t limit) const;

 private:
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
  // A shard's lock and table lie in a cache line of their own, so that the
  // workers at the next shard's lock leave them alone.
  struct alignas(64) Shard {
    std::mutex mutex;
    ShortTotals totals;
  };

  // Calls counted after their slots have been fetched, so many at once.
  static constexpr std::size_t kAtOnce = 64;
  static void CountInto(ShortTotals& totals, std::span<const ShortCall> calls);

  // Calls f(row) for every number of run `run`: the shards, then the other
  // keys, then the texts.
  static constexpr std::size_t kRuns = kShards + 2;
  // Fewer numbers than this sort on one thread sooner than threads start.
  static constexpr std::size_t kSortAlone = std::size_t{1} << 17;
  template <typename F>
  void ForEachInRun(std::size_t run, F&& f) const;
  std::size_t RunSize(std::size_t run) const;
  std::vector<NumberRow> Best(std::size_t limit) const;

  std::unique_ptr<std::array<Shard, kShards>> shards_ =
      std::make_unique<std::array<Shard, kShards>>();
  std::mutex others_mutex_;
  KeyTotals keys_;
  NumberTexts texts_;
};

// One worker's calls on their way into a NumberTotals, gathered by the shard
// they belong to and handed on a handful at a time.
class NumberCounter {
 public:
  explicit NumberCounter(NumberTotals& totals) : totals_(totals) {}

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
    const std::size_t shard = NumberTotals::ShardOf(NumberTotals::HashOf(high));
    std::uint32_t& count = counts_[shard];
    pending_[shard][count] = {high, duration, units};
    if (++count == kHandful) HandOn(shard);
  }
  // Hands on everything still gathered.
  void Flush();

 private:
  // Enough calls that the lock and the fetch of a shard's table pay off,
  // few enough that a worker's gathered calls stay in its own cache.
  static constexpr std::size_t kHandful = 256;

  void HandOn(std::size_t shard);
  void AddOther(const std::optional<NumberKey>& key, std::string_view number,
                std::uint64_t duration, std::uint64_t units);

  NumberTotals& totals_;
  std::array<std::uint32_t, NumberTotals::kShards> counts_{};
  std::array<std::array<ShortCall, kHandful>, NumberTotals::kShards> pending_;
  KeyTotals keys_;
  NumberTexts texts_;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_NUMBER_TOTALS_H_
