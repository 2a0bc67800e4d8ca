#ifndef VARNEL_REPORT_NUMBER_TOTALS_H_
#define VARNEL_REPORT_NUMBER_TOTALS_H_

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
bool RanksBefore(const NumberRow& a, const NumberRow& b);

// The totals of every number met, calling or called.
class NumberTotals {
 public:
  void Add(std::string_view number, std::uint64_t duration, std::uint64_t units) {
    if (const auto key = PackNumber(number)) {
      packed_[*key].Add(duration, units);
    } else {
      AddText(number, duration, units);
    }
  }
  // Takes over what `other` holds; `other` is left empty.
  void Merge(NumberTotals& other);

  std::size_t size() const { return packed_.size() + texts_.size(); }
  // The first `limit` numbers by RanksBefore; the rows point into this table
  // and hold while it is left alone.
  std::vector<NumberRow> Ranked(std::size_t limit) const;

 private:
  void AddText(std::string_view number, std::uint64_t duration, std::uint64_t units);

  FlatMap<NumberKey, CallTotals, NumberKeyHash> packed_;
  std::unordered_map<std::string, CallTotals> texts_;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_NUMBER_TOTALS_H_
