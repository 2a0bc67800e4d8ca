// The field decoders: pure functions that turn a record's packed digits, clock,
// counts and trunk groups into values, inline where every record calls them.
#ifndef VARNEL_BILLING_FIELD_DECODERS_H_
#define VARNEL_BILLING_FIELD_DECODERS_H_

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "billing/fixed_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnel {

inline constexpr std::size_t kMaxDigits = 20;
inline constexpr std::size_t kMaxClock = 11;  // "255:255:255"

using DigitText = FixedText<kMaxDigits>;
using ClockText = FixedText<kMaxClock>;

// The decoders are pure functions that accept any bytes and check nothing:
// odd bytes give odd text, never a failure. The two text decoders can also
// write into room the caller holds, such as a slot of RecordValues, and then
// return the text's size.

// Packed digits, two codes a byte, high half-byte first: 0-9 as they are, A as
// "0", F as nothing, B-E as letters; a byte FF ends the number. A byte below
// 0x10 gives only its low half-byte.
DigitText DecodeDigits(std::span<const std::uint8_t, 10> bytes);
inline std::size_t DecodeDigits(std::span<const std::uint8_t, 10> bytes,
                                std::span<char, kMaxDigits> out);

// Hour, minute and second, each at least two decimal digits, joined by ':'.
ClockText DecodeClock(std::span<const std::uint8_t, 3> bytes);
inline std::size_t DecodeClock(std::span<const std::uint8_t, 3> bytes,
                               std::span<char, kMaxClock> out);

// The small decoders below are defined here so that the record decode, which
// calls them for every record, compiles them in place.

// A big-endian count; a first byte FF means 0. Values of 2^31 and above are
// kept as their unsigned 32-bit value.
inline std::uint32_t DecodeCount(std::span<const std::uint8_t, 4> bytes) {
  if (bytes[0] == 0xFF) return 0;
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

// A trunk group id 1 to 65535; nothing for 0 or a first byte FF, which the
// line shows as empty text.
inline std::optional<std::uint16_t> DecodeGroupId(std::span<const std::uint8_t, 2> bytes) {
  if (bytes[0] == 0xFF) return std::nullopt;
  const auto value = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
  if (value == 0) return std::nullopt;
  return value;
}

// True for numbers of 5 to 7 characters that do not begin with '0'.
inline bool AreaCodeApplies(std::string_view number) {
  return number.size() > 4 && number.size() < 8 && number.front() != '0';
}

// The area code in front of the number when AreaCodeApplies, else the number.
std::string PrefixAreaCode(std::string_view number, std::string_view area_code);

// Thousandths of a second to whole seconds, an exact half going to the even
// neighbour.
inline std::uint32_t RoundedSeconds(std::uint32_t thousandths) {
  const std::uint32_t seconds = thousandths / 1000;
  const std::uint32_t rest = thousandths % 1000;
  // Worked out without a branch: the rest of a call's duration is as good
  // as random, and a branch on it would be guessed wrong half the time.
  const bool up = (rest > 500) | ((rest == 500) & (seconds % 2 == 1));
  return seconds + static_cast<std::uint32_t>(up);
}

// The two text decoders are defined here too, for the line that is built
// straight from a record's bytes: a call to them would make each field wait
// for the stores of the one before. What nearly every field is is decoded
// in place; any other field by a call.
namespace field_decoding {

// "00" to "99" as 16-bit words laid out as in memory, each one load.
constexpr std::array<std::uint16_t, 100> MakeDigitPairsTable() {
  std::array<std::uint16_t, 100> table{};
  for (int value = 0; value < 100; ++value) {
    const auto tens = static_cast<std::uint16_t>('0' + value / 10);
    const auto ones = static_cast<std::uint16_t>('0' + value % 10);
    table[value] = std::endian::native == std::endian::little
                       ? static_cast<std::uint16_t>(tens | ones << 8)
                       : static_cast<std::uint16_t>(tens << 8 | ones);
  }
  return table;
}

inline constexpr std::array<std::uint16_t, 100> kDigitPairs = MakeDigitPairsTable();

#if defined(__SSE2__)
// The codes of a number of plain digit codes, as a number nearly always is:
// every byte before the first FF of two codes 0 to 9 or A, the high one not
// 0, and the last one's low code perhaps F. All ten bytes are looked at side
// by side, without a branch on the number's length, which varies from record
// to record.
struct PlainCodes {
  __m128i high;   // each byte's high code
  __m128i low;    // each byte's low code
  unsigned held;  // the bytes before the first FF
  bool filler;    // the last held byte's low code is F
  std::size_t size() const { return 2 * std::size_t{held} - (filler ? 1 : 0); }
};

// Nothing for any other number.
inline std::optional<PlainCodes> ReadPlainCodes(std::span<const std::uint8_t, 10> bytes) {
  std::uint16_t last;
  std::memcpy(&last, bytes.data() + 8, sizeof last);
  const __m128i x =
      _mm_insert_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes.data())), last, 4);
  const __m128i low_mask = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(x, 4), low_mask);
  const __m128i low = _mm_and_si128(x, low_mask);
  const __m128i ten = _mm_set1_epi8(10);
  const auto mask = [](__m128i bits) { return static_cast<unsigned>(_mm_movemask_epi8(bits)); };
  // Bytes 10 to 15 of the register are zero and count as stops.
  const unsigned held = std::countr_zero(mask(_mm_cmpeq_epi8(x, _mm_set1_epi8(-1))) | 0xFC00u);
  const unsigned live = (1u << held) - 1;
  const unsigned filler = mask(_mm_cmpeq_epi8(low, low_mask)) & live;
  // A high code of 0, or above A (F included); a low code above A but F.
  const unsigned odd_high =
      mask(_mm_or_si128(_mm_cmpeq_epi8(high, _mm_setzero_si128()), _mm_cmpgt_epi8(high, ten)));
  const unsigned odd_low = mask(_mm_cmpgt_epi8(low, ten)) & ~filler;
  const unsigned last_byte = held == 0 ? 0 : 1u << (held - 1);
  if (((odd_high | odd_low) & live) != 0 || (filler & ~last_byte) != 0) return std::nullopt;
  return PlainCodes{high, low, held, filler != 0};
}

// The text of a number of plain digit codes; nothing for any other number.
inline std::optional<std::size_t> DecodePlainDigits(std::span<const std::uint8_t, 10> bytes,
                                                    std::span<char, kMaxDigits> out) {
  const std::optional<PlainCodes> codes = ReadPlainCodes(bytes);
  if (!codes) return std::nullopt;
  // A as 0: 10 XOR 10.
  const __m128i ten = _mm_set1_epi8(10);
  const auto digit = [&ten](__m128i half_bytes) {
    return _mm_xor_si128(half_bytes, _mm_and_si128(_mm_cmpeq_epi8(half_bytes, ten), ten));
  };
  const __m128i zero_char = _mm_set1_epi8('0');
  const __m128i d_high = digit(codes->high);
  const __m128i d_low = digit(codes->low);
  const __m128i front = _mm_add_epi8(_mm_unpacklo_epi8(d_high, d_low), zero_char);
  const __m128i back = _mm_add_epi8(_mm_unpackhi_epi8(d_high, d_low), zero_char);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data()), front);
  const auto tail = static_cast<std::uint32_t>(_mm_cvtsi128_si32(back));
  std::memcpy(out.data() + 16, &tail, sizeof tail);
  return codes->size();
}
#endif

// Any packed digits, a byte at a time.
std::size_t DecodeAnyDigits(std::span<const std::uint8_t, 10> bytes,
                            std::span<char, kMaxDigits> out);
// Any clock, a part at a time.
std::size_t DecodeAnyClock(std::span<const std::uint8_t, 3> bytes, std::span<char, kMaxClock> out);

}  // namespace field_decoding

inline std::size_t DecodeDigits(std::span<const std::uint8_t, 10> bytes,
                                std::span<char, kMaxDigits> out) {
#if defined(__SSE2__)
  if (const std::optional<std::size_t> size = field_decoding::DecodePlainDigits(bytes, out)) {
    return *size;
  }
#endif
  return field_decoding::DecodeAnyDigits(bytes, out);
}

inline std::size_t DecodeClock(std::span<const std::uint8_t, 3> bytes,
                               std::span<char, kMaxClock> out) {
  if (std::endian::native == std::endian::little && bytes[0] < 100 && bytes[1] < 100 &&
      bytes[2] < 100) {
    // "HH:MM:SS" built in one word and stored in one move.
    const auto pair = [](std::uint8_t value) {
      return std::uint64_t{field_decoding::kDigitPairs[value]};
    };
    const std::uint64_t text = pair(bytes[0]) | std::uint64_t{':'} << 16 | pair(bytes[1]) << 24 |
                               std::uint64_t{':'} << 40 | pair(bytes[2]) << 48;
    std::memcpy(out.data(), &text, sizeof text);
    return sizeof text;
  }
  return field_decoding::DecodeAnyClock(bytes, out);
}

}  // namespace varnel

#endif  // VARNEL_BILLING_FIELD_DECODERS_H_
