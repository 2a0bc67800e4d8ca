#ifndef VARNEL_REPORT_NUMBER_TOTALS_H_
#define VARNEL_REPORT_NUMBER_TOTALS_H_

#include <algorithm>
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

#include "report/block_thread.h"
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
// before it is used, and is not touched at all when owners take the calls.
struct ShortCall {
  std::uint64_t high;
  std::uint32_t duration;
  std::uint32_t units;
};

using NumberTexts = std::unordered_map<std::string, CallTotals>;
using KeyTotals = FlatMap<NumberKey, CallTotals, NumberKeyHash>;

// The totals of every number met, calling or called, shared by the workers
// of a run. The short numbers are spread over kParts tables by their hash,
// each behind a lock of its own, and reach them in handfuls (NumberCounter):
// all the tables of a large run outgrow the caches, one part's table takes
// a handful of calls while it is in them, and the workers seldom meet at a
// lock. Where processors are left over, threads of the table's own count
// them instead, each the parts it owns, so that a part's slots stay in the
// caches of one processor and are not passed from one to the next. The
// memory grows with the distinct numbers alone.
class NumberTotals {
 public:
  static constexpr std::size_t kParts = 64;
  // Calls on their way to an owner go in blocks of this many, each one
  // hand-over between threads.
  static constexpr std::size_t kBlock = 2048;

  NumberTotals() = default;
  // Waits for the owners, as Settle does.
  ~NumberTotals();

  // Before the first call is counted: the number of threads that own the
  // parts, none for the workers to count into the parts themselves. The
  // threads start with the first calls handed to them.
  void SetOwners(std::size_t owners) { owner_count_ = std::min(owners, kParts); }
  std::size_t owners() const { return owner_count_; }
  // Calls whose keys all belong to parts of `owner`, on their way to it;
  // leaves an empty block in their place.
  void HandToOwner(std::size_t owner, std::vector<ShortCall>& calls);
  // Once every counter has flushed: waits until the owners have counted all
  // that was handed to them.
  void Settle();

  static std::uint64_t HashOf(std::uint64_t high) { return NumberKeyHash()(ShortNumberKey(high)); }
  static std::size_t PartOf(std::uint64_t hash) { return static_cast<std::size_t>(hash >> 58); }
  // Each of `owners` owns a run of neighbouring parts.
  static std::size_t OwnerOf(std::size_t part, std::size_t owners) {
    return part * owners / kParts;
  }

  // Counts calls whose keys all belong to `part`; safe on any thread.
  void AddCalls(std::size_t part, std::span<const ShortCall> calls);
  // The same when no other thread holds the part; false, with nothing
  // counted, when one does.
  [[nodiscard]] bool TryAddCalls(std::size_t part, std::span<const ShortCall> calls);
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
  // A part's lock and table lie in a cache line of their own, so that the
  // workers at the next part's lock leave them alone.
  struct alignas(64) Part {
    std::mutex mutex;
    ShortTotals totals;
  };

  // Calls counted after their slots have been fetched, so many at once.
  static constexpr std::size_t kAtOnce = 64;
  // Counts each call into the table `table_of(hash)` gives for its key's
  // hash.
  template <typename TableOf>
  static void CountAhead(std::span<const ShortCall> calls, TableOf&& table_of);
  static void CountInto(Part& to, std::span<const ShortCall> calls);
  // Calls of any parts of one owner; no other thread touches those.
  void CountOwned(std::span<const ShortCall> calls);

  // Calls f(row) for every number of run `run`: the parts, then the other
  // keys, then the texts.
  static constexpr std::size_t kRuns = kParts + 2;
  // Fewer numbers than this sort on one thread sooner than threads start.
  static constexpr std::size_t kSortAlone = std::size_t{1} << 17;
  template <typename F>
  void ForEachInRun(std::size_t run, F&& f) const;
  std::size_t RunSize(std::size_t run) const;
  std::vector<NumberRow> Best(std::size_t limit) const;

  std::unique_ptr<std::array<Part, kParts>> parts_ = std::make_unique<std::array<Part, kParts>>();
  std::mutex others_mutex_;
  KeyTotals keys_;
  NumberTexts texts_;
  std::size_t owner_count_ = 0;
  std::once_flag owners_started_;
  std::vector<std::unique_ptr<BlockThread<ShortCall>>> owners_;
};

// One worker's calls on their way into a NumberTotals, gathered by the part
// they belong to and handed on a handful at a time, or, when the totals have
// owners, by owner and handed on a block at a time.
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
    const std::size_t part = NumberTotals::PartOf(NumberTotals::HashOf(high));
    if (const std::size_t owners = totals_.owners(); owners > 0) {
      HandToOwner(NumberTotals::OwnerOf(part, owners), {high, duration, units});
      return;
    }
    std::uint32_t& count = counts_[part];
    pending_[part][count] = {high, duration, units};
    if (++count >= kHandful) HandOn(part);
  }
  // Hands on everything still gathered.
  void Flush();

 private:
  // Enough calls that the lock and the fetch of a part's table pay off,
  // few enough that a worker's gathered calls stay in its own cache. When
  // another worker holds the part, the calls wait for a later turn rather
  // than the worker for the lock, up to kRoom of them.
  static constexpr std::size_t kHandful = 32;
  static constexpr std::size_t kRoom = 2 * kHandful;

  void HandOn(std::size_t part);
  // Every block on its way to an owner has room for a whole block, so that
  // adding a call takes no test of its room: the first ones are made so,
  // and the owners give back blocks that are.
  void HandToOwner(std::size_t owner, const ShortCall& call) {
    if (to_owners_.empty()) MakeOwnerBlocks();
    std::vector<ShortCall>& block = to_owners_[owner];
    block.push_back(call);
    if (block.size() >= NumberTotals::kBlock) totals_.HandToOwner(owner, block);
  }
  void MakeOwnerBlocks();

  void AddOther(const std::optional<NumberKey>& key, std::string_view number,
                std::uint64_t duration, std::uint64_t units);

  NumberTotals& totals_;
  std::array<std::uint32_t, NumberTotals::kParts> counts_{};
  std::array<std::array<ShortCall, kRoom>, NumberTotals::kParts> pending_;
  // The calls on their way to each owner, when the totals have owners; in
  // the order they came, as the owner takes calls of all its parts at once.
  std::vector<std::vector<ShortCall>> to_owners_;
  KeyTotals keys_;
  NumberTexts texts_;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_NUMBER_TOTALS_H_
