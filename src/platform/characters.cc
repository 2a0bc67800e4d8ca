/*
 * Measures and cuts text in characters instead of bytes. On Windows both jobs run on a UTF-16 copy
 * made by Wide, and Narrow turns the cut piece back into code-page bytes. Elsewhere they walk the
 * bytes in place, and Utf8SequenceLength decides how far each step goes.
 */
#include "platform/characters.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>
#endif

namespace varnel::platform {
namespace {

#ifdef _WIN32
std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // One unit per input byte is the room offered; the resize below cuts it to what was written, or
  // to nothing when the conversion fails.
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  const int got = MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), size);
  wide.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(bytes > 0 ? static_cast<std::size_t>(bytes) : 0, '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), size, text.data(), bytes, nullptr, nullptr);
  return text;
}
#else
// A byte that starts no valid UTF-8 sequence stands for itself.
std::size_t CharacterBytes(std::string_view text) {
  const std::size_t length = Utf8SequenceLength(text);
  // At least 1, so a loop that steps by this always moves on; both callers rule out empty text
  // first.
  return length == 0 ? 1 : length;
}
#endif

}  // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // No overlong forms, no UTF-16 surrogates.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  // Only the second byte has a narrowed range: E0 9F 80 fails because low is A0, while E0 A0 80
  // passes as U+0800.
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

std::size_t CharacterCount(std::string_view text) {
#ifdef _WIN32
  return Wide(text).size();
#else
  std::size_t count = 0;
  while (!text.empty()) {
    text.remove_prefix(CharacterBytes(text));
    ++count;
  }
  return count;
#endif
}

std::string Characters(std::string_view text, std::size_t first, std::size_t count) {
#ifdef _WIN32
  const std::wstring wide = Wide(text);
  if (first >= wide.size()) return {};
  return Narrow(std::wstring_view(wide).substr(first, count));
#else
  for (; first > 0 && !text.empty(); --first) text.remove_prefix(CharacterBytes(text));
  std::size_t bytes = 0;
  // In "aéb" with first 1 and count 1, "a" is dropped above and bytes goes from 0 to 2, the two
  // bytes of "é".
  for (; count > 0 && bytes < text.size(); --count) bytes += CharacterBytes(text.substr(bytes));
  return std::string(text.substr(0, bytes));
#endif
}

}  // namespace varnel::platform
