// PutDecimal writes the decimal digits of a record's counts in a move or two,
// for the slots and the lines of every record.
#ifndef VARNEL_BILLING_DECIMAL_TEXT_H_
#define VARNEL_BILLING_DECIMAL_TEXT_H_

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace varnel {

// The most characters PutDecimal writes, whatever the value's own size.
inline constexpr std::size_t kDecimalRoom = 10;

// The three decimal digits of each value below 1000 as characters, leading
// zeros included, the most significant in the lowest byte, as they are laid
// out in memory: small enough to stay in the nearest cache all run.
inline const std::array<std::uint32_t, 1000>& ThreeDigits() {
  static constexpr std::array<std::uint32_t, 1000> kTable = [] {
    std::array<std::uint32_t, 1000> table{};
    for (std::uint32_t value = 0; value < table.size(); ++value) {
      const std::uint32_t hundreds = '0' + value / 100;
      const std::uint32_t tens = '0' + value / 10 % 10;
      const std::uint32_t ones = '0' + value % 10;
      table[value] = hundreds | tens << 8 | ones << 16;
    }
    return table;
  }();
  return kTable;
}

// Writes the decimal digits of `value`, no leading zeros, at `out`, which has
// room for kDecimalRoom characters, and returns their count. Characters past
// the digits may be overwritten.
//
// A record's counts are short and of every length. A digit at a time, as
// std::to_chars goes, costs a guess at the length that often goes wrong; here
// the digits are put side by side in one 64-bit word, their leading zeros
// shifted away, and stored in one move: for a value below 10^6, as nearly
// every count of a call is, two look-ups of three digits.
inline std::size_t PutDecimal(std::uint32_t value, char* out) {
  if (std::endian::native != std::endian::little || value >= 100'000'000) {
    return static_cast<std::size_t>(std::to_chars(out, out + kDecimalRoom, value).ptr - out);
  }
  if (value < 1'000'000) {
    const std::array<std::uint32_t, 1000>& three = ThreeDigits();
    const std::uint64_t digits = three[value / 1000] | std::uint64_t{three[value % 1000]} << 24;
    // The count comes from comparisons of the value, not from the zero bytes
    // of the looked-up digits: a line's next piece waits for it, and would
    // otherwise wait for the look-ups too.
    const std::size_t size = 1 + std::size_t{value >= 10} + std::size_t{value >= 100} +
                             std::size_t{value >= 1000} + std::size_t{value >= 10'000} +
                             std::size_t{value >= 100'000};
    const std::uint64_t text = digits >> (8 * (6 - size));
    std::memcpy(out, &text, sizeof text);
    return size;
  }
  // Eight digits worked out side by side: two 32-bit halves of four digits,
  // each into two 16-bit pairs (x * 10486 >> 20 is x / 100 for x below 10^4),
  // and each pair into two bytes (x * 103 >> 10 is x / 10 for x below 100).
  const std::uint64_t halves = value / 10000 | std::uint64_t{value % 10000} << 32;
  const std::uint64_t high_pairs = (halves * 10486) >> 20 & 0x0000007F0000007F;
  const std::uint64_t pairs = (halves - 100 * high_pairs) << 16 | high_pairs;
  const std::uint64_t tens = (pairs * 103) >> 10 & 0x000F000F000F000F;
  const std::uint64_t digits = (pairs - 10 * tens) << 8 | tens;
  const int zeros = std::countr_zero(digits | std::uint64_t{1} << 56) / 8;
  const std::uint64_t text = (digits + 0x3030303030303030) >> (8 * zeros);
  std::memcpy(out, &text, sizeof text);
  return static_cast<std::size_t>(8 - zeros);
}

}  // namespace varnel

#endif  // VARNEL_BILLING_DECIMAL_TEXT_H_
