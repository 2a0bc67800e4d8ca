#ifndef VARNEL_BILLING_FIELD_DECODERS_H_
#define VARNEL_BILLING_FIELD_DECODERS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "billing/fixed_text.h"

namespace varnel {

using DigitText = FixedText<20>;
using ClockText = FixedText<11>;  // "255:255:255" at the most

// The decoders are pure functions that accept any bytes and check nothing:
// odd bytes give odd text, never a failure.

// Packed digits, two codes a byte, high half-byte first: 0-9 as they are, A as
// "0", F as nothing, B-E as letters; a byte FF ends the number. A byte below
// 0x10 gives only its low half-byte.
DigitText DecodeDigits(std::span<const std::uint8_t, 10> bytes);

// Hour, minute and second, each at least two decimal digits, joined by ':'.
ClockText DecodeClock(std::span<const std::uint8_t, 3> bytes);

// A big-endian count; a first byte FF means 0. Values of 2^31 and above are
// kept as their unsigned 32-bit value.
std::uint32_t DecodeCount(std::span<const std::uint8_t, 4> bytes);

// A trunk group id 1 to 65535; nothing (empty text) for 0 or a first byte FF.
std::optional<std::uint16_t> DecodeGroupId(std::span<const std::uint8_t, 2> bytes);

// True for numbers of 5 to 7 characters that do not begin with '0'.
bool AreaCodeApplies(std::string_view number);

// The area code in front of the number when AreaCodeApplies, else the number.
std::string PrefixAreaCode(std::string_view number, std::string_view area_code);

// Thousandths of a second to whole seconds, an exact half going to the even
// neighbour.
std::uint32_t RoundedSeconds(std::uint32_t thousandths);

}  // namespace varnel

#endif  // VARNEL_BILLING_FIELD_DECODERS_H_
