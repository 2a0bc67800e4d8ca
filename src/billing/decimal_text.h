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

// The four decimal digits of each value below 10^4 as digit values 0 to 9,
// the most significant in the lowest byte, as they are laid out in memory.
inline const std::array<std::uint32_t, 10000>& FourDigits() {
  static constexpr std::array<std::uint32_t, 10000> kTable = [] {
    std::array<std::uint32_t, 10000> table{};
    for (std::uint32_t value = 0; value < table.size(); ++value) {
      table[value] =
          value / 1000 | (value / 100 % 10) << 8 | (value / 10 % 10) << 16 | (value % 10) << 24;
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
// the eight digits of a value below 10^8 are two look-ups of four, put side by
// side in one 64-bit word, their leading zeros shifted away, and stored in one
// move.
inline std::size_t PutDecimal(std::uint32_t value, char* out) {
  if (std::endian::native != std::endian::little || value >= 100'000'000) {
    return static_cast<std::size_t>(std::to_chars(out, out + kDecimalRoom, value).ptr - out);
  }
  const std::array<std::uint32_t, 10000>& four = FourDigits();
  const std::uint64_t digits = four[value / 10000] | std::uint64_t{four[value % 10000]} << 32;
  // The leading zero digits are the zero bytes at the bottom; a last digit
  // is kept even when it is 0.
  const int zeros = std::countr_zero(digits | std::uint64_t{1} << 56) / 8;
  const std::uint64_t text = (digits + 0x3030303030303030) >> (8 * zeros);
  std::memcpy(out, &text, sizeof text);
  return static_cast<std::size_t>(8 - zeros);
}

}  // namespace varnel

#endif  // VARNEL_BILLING_DECIMAL_TEXT_H_
