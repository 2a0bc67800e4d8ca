#ifndef VARNEL_REPORT_NUMBER_KEY_H_
#define VARNEL_REPORT_NUMBER_KEY_H_

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// A calling or called number packed into 128 bits, four a character, the
// first character in the highest half-byte. Counting per number then needs
// no hashed strings: a record's number becomes two words in a few shifts.
// The lowest half-byte is always 0xF, so that no packed number, the empty
// one included, is the all-zero key that marks a free slot of a table.
struct NumberKey {
  std::uint64_t high = 0;
  std::uint64_t low = 0;

  // Packed numbers compare as their texts do, byte by byte.
  friend auto operator<=>(const NumberKey&, const NumberKey&) = default;
  bool empty_slot() const { return high == 0 && low == 0; }
};

// Mixes every bit of both words into every bit of the hash: the low bits of
// a short number's key are all alike.
struct NumberKeyHash {
  std::uint64_t operator()(const NumberKey& key) const {
    std::uint64_t h = key.high ^ (key.low * 0x9E3779B97F4A7C15u);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDu;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53u;
    return h ^ (h >> 33);
  }
};

// The most characters a key holds.
inline constexpr std::size_t kMaxPackedNumber = 31;

// Nothing for a text of more than kMaxPackedNumber characters or with a
// character other than the digits and the letters B to E, which only an
// area code typed by the operator brings in.
std::optional<NumberKey> PackNumber(std::string_view text);

std::string UnpackNumber(const NumberKey& key);

}  // namespace varnel

#endif  // VARNEL_REPORT_NUMBER_KEY_H_
