#include "billing/field_decoders.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnel {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// What one byte adds to a digit text: its hex text without a leading zero,
// each 'A' written as '0' and each 'F' dropped.
struct ByteDigits {
  char chars[2];
  std::uint8_t count;
};

constexpr void AppendDigitCode(std::uint8_t code, ByteDigits& out) {
  if (code == 0xA) {
    out.chars[out.count++] = '0';
  } else if (code != 0xF) {
    out.chars[out.count++] = kHexDigits[code];
  }
}

// Worked out once for all 256 bytes, so that decoding a number costs one
// look-up a byte instead of two tests a half-byte.
constexpr std::array<ByteDigits, 256> MakeByteDigitsTable() {
  std::array<ByteDigits, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    ByteDigits& digits = table[byte];
    // A byte below 0x10 is written without a leading zero, so it contributes
    // its low half-byte alone.
    if (byte >= 0x10) AppendDigitCode(static_cast<std::uint8_t>(byte >> 4), digits);
    AppendDigitCode(static_cast<std::uint8_t>(byte & 0x0F), digits);
  }
  return table;
}

constexpr std::array<ByteDigits, 256> kByteDigits = MakeByteDigitsTable();

// "00" to "99" one after the other, so that a clock part below 100 is one
// look-up instead of two divisions.
constexpr std::array<char, 200> MakeTwoDigitsTable() {
  std::array<char, 200> table{};
  for (int value = 0; value < 100; ++value) {
    table[2 * value] = static_cast<char>('0' + value / 10);
    table[2 * value + 1] = static_cast<char>('0' + value % 10);
  }
  return table;
}

constexpr std::array<char, 200> kTwoDigits = MakeTwoDigitsTable();

// The same pairs as 16-bit words laid out as in memory, each one load.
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

constexpr std::array<std::uint16_t, 100> kDigitPairs = MakeDigitPairsTable();

// Writes the decimal text of one clock byte at `at`, with a '0' in front of a
// single digit, and returns the position after it.
std::size_t PutClockPart(std::uint8_t value, std::span<char, kMaxClock> out, std::size_t at) {
  if (value >= 100) {
    out[at++] = static_cast<char>('0' + value / 100);
    value %= 100;
  }
  out[at] = kTwoDigits[2 * value];
  out[at + 1] = kTwoDigits[2 * value + 1];
  return at + 2;
}

#if defined(__SSE2__)
// A number of plain digit codes, as a number nearly always is: every byte
// before the first FF of two codes 0 to 9 or A, the high one not 0, and the
// last one's low code perhaps F. Its text is decoded for all ten bytes side
// by side, without a branch on its length, which varies from record to
// record; nothing for any other number.
std::optional<std::size_t> DecodePlainDigits(std::span<const std::uint8_t, 10> bytes,
                                             std::span<char, kMaxDigits> out) {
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
  // A as 0: 10 XOR 10.
  const auto digit = [&ten](__m128i codes) {
    return _mm_xor_si128(codes, _mm_and_si128(_mm_cmpeq_epi8(codes, ten), ten));
  };
  const __m128i zero_char = _mm_set1_epi8('0');
  const __m128i d_high = digit(high);
  const __m128i d_low = digit(low);
  const __m128i front = _mm_add_epi8(_mm_unpacklo_epi8(d_high, d_low), zero_char);
  const __m128i back = _mm_add_epi8(_mm_unpackhi_epi8(d_high, d_low), zero_char);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out.data()), front);
  const auto tail = static_cast<std::uint32_t>(_mm_cvtsi128_si32(back));
  std::memcpy(out.data() + 16, &tail, sizeof tail);
  return 2 * std::size_t{held} - (filler != 0 ? 1 : 0);
}
#endif

}  // namespace

std::size_t DecodeDigits(std::span<const std::uint8_t, 10> bytes, std::span<char, kMaxDigits> out) {
#if defined(__SSE2__)
  if (const std::optional<std::size_t> size = DecodePlainDigits(bytes, out)) return *size;
#endif
  std::size_t size = 0;
  for (std::uint8_t byte : bytes) {
    if (byte == 0xFF) break;
    // Both characters are written and the size moves on by the byte's count
    // alone, which saves a test for each. Before the last byte the size is
    // at most 18, so both fit.
    const ByteDigits& digits = kByteDigits[byte];
    out[size] = digits.chars[0];
    out[size + 1] = digits.chars[1];
    size += digits.count;
  }
  return size;
}

DigitText DecodeDigits(std::span<const std::uint8_t, 10> bytes) {
  DigitText text;
  text.resize(DecodeDigits(bytes, std::span<char, kMaxDigits>(text.data(), kMaxDigits)));
  return text;
}

std::size_t DecodeClock(std::span<const std::uint8_t, 3> bytes, std::span<char, kMaxClock> out) {
  if (std::endian::native == std::endian::little && bytes[0] < 100 && bytes[1] < 100 &&
      bytes[2] < 100) {
    // "HH:MM:SS" built in one word and stored in one move.
    const auto pair = [](std::uint8_t value) { return std::uint64_t{kDigitPairs[value]}; };
    const std::uint64_t text = pair(bytes[0]) | std::uint64_t{':'} << 16 | pair(bytes[1]) << 24 |
                               std::uint64_t{':'} << 40 | pair(bytes[2]) << 48;
    std::memcpy(out.data(), &text, sizeof text);
    return sizeof text;
  }
  std::size_t at = PutClockPart(bytes[0], out, 0);
  out[at++] = ':';
  at = PutClockPart(bytes[1], out, at);
  out[at++] = ':';
  return PutClockPart(bytes[2], out, at);
}

ClockText DecodeClock(std::span<const std::uint8_t, 3> bytes) {
  ClockText text;
  text.resize(DecodeClock(bytes, std::span<char, kMaxClock>(text.data(), kMaxClock)));
  return text;
}

std::string PrefixAreaCode(std::string_view number, std::string_view area_code) {
  if (!AreaCodeApplies(number)) return std::string(number);
  std::string result(area_code);
  result += number;
  return result;
}

}  // namespace varnel
