// Numbers packed into keys and back, in an order that sorts as their texts.
#include "report/number_key.h"

namespace varnel {
namespace {

// 1 to 10 for the digits, 11 to 14 for B to E, 0 for none: in byte order,
// and below every character for the end of a shorter text.
int CharCode(char c) {
  if (c >= '0' && c <= '9') return c - '0' + 1;
  if (c >= 'B' && c <= 'E') return c - 'B' + 11;
  return 0;
}

char CodeChar(unsigned code) {
  return code <= 10 ? static_cast<char>('0' + code - 1) : static_cast<char>('B' + code - 11);
}

// Half-byte `index` from the top, 0 to 31, of the 128 bits.
unsigned HalfByte(const NumberKey& key, std::size_t index) {
  const std::uint64_t word = index < 16 ? key.high : key.low;
  return static_cast<unsigned>(word >> (4 * (15 - index % 16)) & 0xF);
}

}  // namespace

std::optional<NumberKey> PackEachCharacter(std::string_view text) {
  if (text.size() > kMaxPackedNumber) return std::nullopt;
  NumberKey key;
  key.low = 0xF;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int code = CharCode(text[i]);
    if (code == 0) return std::nullopt;
    std::uint64_t& word = i < 16 ? key.high : key.low;
    word |= std::uint64_t(code) << (4 * (15 - i % 16));
  }
  return key;
}

std::string UnpackNumber(const NumberKey& key) {
  std::string text;
  AppendNumber(key, text);
  return text;
}

void AppendNumber(const NumberKey& key, std::string& out) {
  char text[kMaxPackedNumber];
  std::size_t size = 0;
  while (size < kMaxPackedNumber) {
    const unsigned code = HalfByte(key, size);
    if (code == 0) break;
    text[size++] = CodeChar(code);
  }
  out.append(text, size);
}

}  // namespace varnel
