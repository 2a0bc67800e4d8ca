// The field decoders that are called, not put in place: any packed digits and
// any clock, by tables made at compile time, and the area code's prefix.
#include "billing/field_decoders.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>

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

}  // namespace

namespace field_decoding {

std::size_t DecodeAnyDigits(std::span<const std::uint8_t, 10> bytes,
                            std::span<char, kMaxDigits> out) {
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

std::size_t DecodeAnyClock(std::span<const std::uint8_t, 3> bytes, std::span<char, kMaxClock> out) {
  std::size_t at = PutClockPart(bytes[0], out, 0);
  out[at++] = ':';
  at = PutClockPart(bytes[1], out, at);
  out[at++] = ':';
  return PutClockPart(bytes[2], out, at);
}

}  // namespace field_decoding

DigitText DecodeDigits(std::span<const std::uint8_t, 10> bytes) {
  DigitText text;
  text.resize(DecodeDigits(bytes, std::span<char, kMaxDigits>(text.data(), kMaxDigits)));
  return text;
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
