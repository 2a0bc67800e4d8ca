// A least-significant-digit radix sort: each pass counts the values of one
// digit and moves every value to its digit's place, keeping the order of the
// passes before.
#include "report/trunks/radix_sort.h"

#include <algorithm>
#include <array>
#include <bit>

namespace varnel {
namespace {

constexpr int kDigitBits = 12;
constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;
// Below this many values a pass's counts would cost more than the values.
constexpr std::size_t kFewValues = 1024;

}  // namespace

template <typename Value>
void SortMoments(std::vector<Value>& values, std::vector<Value>& spare) {
  if (values.size() < kFewValues) {
    std::sort(values.begin(), values.end());
    return;
  }
  const auto [least, most] = std::minmax_element(values.begin(), values.end());
  const Value base = *least;
  const int bits = std::bit_width(*most - base);
  spare.resize(values.size());
  for (int shift = 0; shift < bits; shift += kDigitBits) {
    std::array<std::size_t, kDigits> places{};
    const auto digit = [&](Value value) {
      return static_cast<std::size_t>(value - base) >> shift & (kDigits - 1);
    };
    for (const Value value : values) ++places[digit(value)];
    std::size_t place = 0;
    for (std::size_t& count : places) {
      const std::size_t next = place + count;
      count = place;
      place = next;
    }
    for (const Value value : values) spare[places[digit(value)]++] = value;
    values.swap(spare);
  }
}

template void SortMoments(std::vector<std::uint64_t>&, std::vector<std::uint64_t>&);

}  // namespace varnel
