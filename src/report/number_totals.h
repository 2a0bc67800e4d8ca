#ifndef VARNEL_REPORT_NUMBER_TOTALS_H_
#define VARNEL_REPORT_NUMBER_TOTALS_H_

#include <array>
#include <cstddef>
#include <cstdint>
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

// Counts calls into tables a few calls late, once the slot of each has been
// fetched: the tables of a large run outgrow the caches, and waiting for each
// slot in turn would cost more than the rest of a record's work. A table
// must not move while calls for it are pending; Settle counts them.
template <typename Key, typename Hash>
class LateCounts {
 public:
  using Table = FlatMap<Key, CallTotals, Hash>;

  void Add(Table& table, const Key& key, std::uint64_t hash, std::uint64_t duration,
           std::uint64_t units) {
    table.Prefetch(hash);
    Pending& slot = pending_[next_];
    if (count_ == kDepth) {
      Count(slot);
    } else {
      ++count_;
    }
    slot = {&table, key, hash, duration, units};
    next_ = (next_ + 1) % kDepth;
  }
  void Settle() {
    for (std::size_t i = 0; i < count_; ++i) Count(pending_[i]);
    count_ = 0;
    next_ = 0;
  }

 private:
  struct Pending {
    Table* table = nullptr;
    Key key;
    std::uint64_t hash = 0;
    std::uint64_t duration = 0;
    std::uint64_t units = 0;
  };
  // Enough calls in flight to hide a fetch from memory behind the work on
  // the records in between.
  static constexpr std::size_t kDepth = 16;

  static void Count(const Pending& call) {
    call.table->Find(call.key, call.hash).Add(call.duration, call.units);
  }

  std::array<Pending, kDepth> pending_{};
  std::size_t next_ = 0;
  std::size_t count_ = 0;
};

// The totals of every number met, calling or called.
class NumberTotals {
 public:
  // The packed numbers are spread over kParts tables by their hash, so that
  // the tables of the workers merge part by part, each part on a thread.
  static constexpr std::size_t kParts = 16;

  // Counts a call of `number`; a packed number a few calls later (see
  // LateCounts), so that the table must settle before it is read.
  void Add(std::string_view number, std::uint64_t duration, std::uint64_t units) {
    if (const auto key = PackNumber(number)) {
      const std::uint64_t hash = NumberKeyHash()(*key);
      late_.Add(packed_[hash >> 60], *key, hash, duration, units);
    } else {
      AddText(number, duration, units);
    }
  }
  void Settle() { late_.Settle(); }
  // Merges part `part` of `other` into this; MergeTexts the rest. Both leave
  // what they took from `other` empty, and need both tables settled.
  void MergePart(std::size_t part, NumberTotals& other);
  void MergeTexts(NumberTotals& other);

  std::size_t size() const;
  // The first `limit` numbers by RanksBefore, of a settled table; the rows
  // point into this table and hold while it is left alone.
  std::vector<NumberRow> Ranked(std::size_t limit) const;

 private:
  void AddText(std::string_view number, std::uint64_t duration, std::uint64_t units);
  std::vector<NumberRow> Best(std::size_t limit) const;

  std::array<FlatMap<NumberKey, CallTotals, NumberKeyHash>, kParts> packed_;
  std::unordered_map<std::string, CallTotals> texts_;
  LateCounts<NumberKey, NumberKeyHash> late_;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_NUMBER_TOTALS_H_
