#ifndef VARNEL_BILLING_FIELD_DECODERS_H_
#define VARNEL_BILLING_FIELD_DECODERS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "billing/fixed_text.h"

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
std::size_t DecodeDigits(std::span<const std::uint8_t, 10> bytes, std::span<char, kMaxDigits> out);

// Hour, minute and second, each at least two decimal digits, joined by ':'.
ClockText DecodeClock(std::span<const std::uint8_t, 3> bytes);
std::size_t DecodeClock(std::span<const std::uint8_t, 3> bytes, std::span<char, kMaxClock> out);

// The small decoders below are defined here so that the record decode, which
// calls them for every record, compiles them in place.

// A big-endian count; a first byte FF means 0. Values of 2^31 and above are
// kept as their unsigned 32-bit value.
inline std::uint32_t DecodeCount(std::span<const std::uint8_t, 4> bytes) {
  if (bytes[0] == 0xFF) return 0;
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

// A trunk group id 1 to 65535; nothing (empty text) for 0 or a first byte FF.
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

}  // namespace varnel

#endif  // VARNEL_BILLING_FIELD_DECODERS_H_
