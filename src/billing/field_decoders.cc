#include "billing/field_decoders.h"

namespace varnel {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The digit text of one hex character: 'A' stands for 0 and 'F' for nothing.
void AppendDigitCode(std::uint8_t code, DigitText& out) {
  if (code == 0xA) {
    out.push_back('0');
  } else if (code != 0xF) {
    out.push_back(kHexDigits[code]);
  }
}

void AppendClockPart(std::uint8_t value, ClockText& out) {
  if (value >= 100) out.push_back(static_cast<char>('0' + value / 100));
  out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

DigitText DecodeDigits(std::span<const std::uint8_t, 10> bytes) {
  DigitText text;
  for (std::uint8_t byte : bytes) {
    if (byte == 0xFF) break;
    // A byte is written in hex without a leading zero, so one below 0x10
    // contributes its low half-byte alone.
    if (byte >= 0x10) AppendDigitCode(byte >> 4, text);
    AppendDigitCode(byte & 0x0F, text);
  }
  return text;
}

ClockText DecodeClock(std::span<const std::uint8_t, 3> bytes) {
  ClockText text;
  AppendClockPart(bytes[0], text);
  text.push_back(':');
  AppendClockPart(bytes[1], text);
  text.push_back(':');
  AppendClockPart(bytes[2], text);
  return text;
}

std::uint32_t DecodeCount(std::span<const std::uint8_t, 4> bytes) {
  if (bytes[0] == 0xFF) return 0;
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

std::optional<std::uint16_t> DecodeGroupId(std::span<const std::uint8_t, 2> bytes) {
  if (bytes[0] == 0xFF) return std::nullopt;
  const auto value = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
  if (value == 0) return std::nullopt;
  return value;
}

bool AreaCodeApplies(std::string_view number) {
  return number.size() > 4 && number.size() < 8 && number.front() != '0';
}

std::string PrefixAreaCode(std::string_view number, std::string_view area_code) {
  if (!AreaCodeApplies(number)) return std::string(number);
  std::string result(area_code);
  result += number;
  return result;
}

std::uint32_t RoundedSeconds(std::uint32_t thousandths) {
  std::uint32_t seconds = thousandths / 1000;
  const std::uint32_t rest = thousandths % 1000;
  if (rest > 500 || (rest == 500 && seconds % 2 == 1)) ++seconds;
  return seconds;
}

}  // namespace varnel
