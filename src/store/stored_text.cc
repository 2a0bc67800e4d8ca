// Valid UTF-8 from any bytes, by replacement and by escape.
#include "store/stored_text.h"

#include <algorithm>

#include "platform/characters.h"

namespace varnel {
namespace {

// Calls valid(sequence) for each valid UTF-8 sequence of `text`, and
// invalid(byte) for each byte outside one.
template <typename Valid, typename Invalid>
void ForEachSequence(std::string_view text, Valid&& valid, Invalid&& invalid) {
  while (!text.empty()) {
    const std::size_t length = platform::Utf8SequenceLength(text);
    if (length == 0) {
      invalid(static_cast<unsigned char>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    valid(text.substr(0, length));
    text.remove_prefix(length);
  }
}

}  // namespace

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string StoredText(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  std::string stored;
  ForEachSequence(
      text, [&](std::string_view sequence) { stored += sequence; },
      [&](unsigned char) { stored += "\xEF\xBF\xBD"; });
  return stored;
}

std::string EscapedText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escaped;
  ForEachSequence(
      text,
      [&](std::string_view sequence) {
        if (sequence == "\\") escaped += '\\';
        escaped += sequence;
      },
      [&](unsigned char byte) {
        escaped += "\\x";
        escaped += kHex[byte >> 4];
        escaped += kHex[byte & 0xF];
      });
  return escaped;
}

}  // namespace varnel
