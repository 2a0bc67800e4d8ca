// NumberKey, a calling or called number packed into two words, which the
// report's number tables count by.
#ifndef VARNEL_REPORT_NUMBER_KEY_H_
#define VARNEL_REPORT_NUMBER_KEY_H_

#include <bit>
#include <compare>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "billing/field_decoders.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
inline std::optional<NumberKey> PackNumber(std::string_view text);

std::string UnpackNumber(const NumberKey& key);
// Appends the text of `key` to `out`.
void AppendNumber(const NumberKey& key, std::string& out);

// The key of a number of 1 to 16 characters, all in the high word.
inline NumberKey ShortNumberKey(std::uint64_t high) { return {high, 0xF}; }
inline bool IsShortNumberKey(const NumberKey& key) { return key.low == 0xF && key.high != 0; }

// The high word of the short key of the number that a record's ten digit
// bytes decode to (see DecodeDigits), read straight from the bytes: the same
// key as PackNumber of the text, without the text. 0 when the number is not
// 1 to 16 plain digits (0-9 or A, F only last, FF to end it), which is then
// left to the text.
inline std::uint64_t ShortKeyOfDigits(std::span<const std::uint8_t, 10> bytes);

// PackNumber one character at a time, for any text.
std::optional<NumberKey> PackEachCharacter(std::string_view text);

namespace number_key_internal {

inline constexpr std::uint64_t kEachByte = 0x0101010101010101u;

inline std::uint64_t Load8(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

inline std::uint64_t Load4(const char* at) {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The first `count` (0 to 8) bytes of a word read in memory order.
inline std::uint64_t FirstBytes(std::uint64_t word, std::size_t count) {
  return count >= 8 ? word : word & ((std::uint64_t{1} << (8 * count)) - 1);
}

// Up to 16 characters as two words in memory order, zeros past the end, in
// loads of fixed size that stay within the text.
inline void LoadUpTo16(std::string_view text, std::uint64_t& first, std::uint64_t& second) {
  const char* at = text.data();
  const std::size_t size = text.size();
  if (size >= 8) {
    first = Load8(at);
    // The last eight, shifted down over those the first word holds.
    second = size == 8 ? 0 : Load8(at + size - 8) >> (8 * (16 - size));
  } else if (size >= 4) {
    first = Load4(at) | Load4(at + size - 4) << (8 * (size - 4));
    second = 0;
  } else {
    first = std::uint64_t{static_cast<unsigned char>(at[0])} |
            std::uint64_t{static_cast<unsigned char>(at[size / 2])} << (8 * (size / 2)) |
            std::uint64_t{static_cast<unsigned char>(at[size - 1])} << (8 * (size - 1));
    second = 0;
  }
}

// Whether each of the first `count` bytes is a digit; the others are zero.
inline bool AllDigits(std::uint64_t word, std::size_t count) {
  const std::uint64_t high = word & (0xF0 * kEachByte);
  const std::uint64_t low = word & (0x0F * kEachByte);
  return high == FirstBytes(0x30 * kEachByte, count) &&
         ((low + 0x06 * kEachByte) & (0xF0 * kEachByte)) == 0;
}

inline std::uint64_t ByteSwap(std::uint64_t word) {
#if defined(__GNUC__)
  return __builtin_bswap64(word);
#else
  std::uint64_t swapped = 0;
  for (int i = 0; i < 8; ++i) swapped |= (word >> (8 * i) & 0xFF) << (8 * (7 - i));
  return swapped;
#endif
}

// Eight digit bytes in memory order, zeros past `count`, as their codes in
// the 32 bits of a key's half-bytes, the first digit highest.
inline std::uint64_t PackDigits(std::uint64_t word, std::size_t count) {
  std::uint64_t codes = ByteSwap((word & (0x0F * kEachByte)) + FirstBytes(kEachByte, count));
  codes = (codes | codes >> 4) & 0x00FF00FF00FF00FFu;
  codes = (codes | codes >> 8) & 0x0000FFFF0000FFFFu;
  return (codes | codes >> 16) & 0xFFFFFFFFu;
}

#if defined(__SSE2__)
// The codes of a key, 1 to 10 for '0' to '9', of the half-bytes 0 to 9 and A
// that the digits come from; A is '0' too.
inline __m128i DigitCodes(__m128i half_bytes) {
  const __m128i one = _mm_set1_epi8(1);
  const __m128i is_ten = _mm_cmpeq_epi8(half_bytes, _mm_set1_epi8(10));
  const __m128i plus_one = _mm_add_epi8(half_bytes, one);
  return _mm_and_si128(_mm_or_si128(_mm_andnot_si128(is_ten, plus_one), _mm_and_si128(is_ten, one)),
                       _mm_set1_epi8(0x0F));
}
#endif

}  // namespace number_key_internal

// Defined here, where a caller's compiler keeps the key in registers.
inline std::optional<NumberKey> PackNumber(std::string_view text) {
  using namespace number_key_internal;
  // The numbers of the records are up to 16 digits nearly always: those pack
  // eight characters at a time.
  if constexpr (std::endian::native == std::endian::little) {
    const std::size_t size = text.size();
    if (size >= 1 && size <= 16) {
      std::uint64_t first;
      std::uint64_t second;
      LoadUpTo16(text, first, second);
      const std::size_t rest = size > 8 ? size - 8 : 0;
      if (AllDigits(first, size) && AllDigits(second, rest)) {
        return NumberKey{PackDigits(first, size) << 32 | PackDigits(second, rest), 0xF};
      }
    }
  }
  return PackEachCharacter(text);
}

inline std::uint64_t ShortKeyOfDigits(std::span<const std::uint8_t, 10> bytes) {
#if defined(__SSE2__)
  using namespace number_key_internal;
  const std::optional<field_decoding::PlainCodes> plain = field_decoding::ReadPlainCodes(bytes);
  // Past byte 8 a number has more than 16 characters.
  if (!plain || plain->held == 0 || plain->held > 8) return 0;
  const __m128i codes =
      _mm_or_si128(_mm_slli_epi16(DigitCodes(plain->high), 4), DigitCodes(plain->low));
  std::uint64_t packed;
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&packed), codes);
  const std::size_t size = plain->size();
  const std::uint64_t kept = size == 16 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> (4 * size));
  return ByteSwap(packed) & kept;
#else
  static_cast<void>(bytes);
  return 0;
#endif
}

}  // namespace varnel

#endif  // VARNEL_REPORT_NUMBER_KEY_H_
