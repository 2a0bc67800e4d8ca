// Characters of a name on Windows: the UTF-16 units of the text read in the
// system's code page.
#include <windows.h>

#include "platform/characters.h"

namespace varnel::platform {
namespace {

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // One unit per byte is room enough: two bytes that form one character give a single unit, and
  // resize cuts off the rest. A failed conversion leaves the text empty.
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  const int got = MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), size);
  wide.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  // Without a buffer this call only measures; the next one fills a string of that size.
  const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(bytes > 0 ? static_cast<std::size_t>(bytes) : 0, '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), size, text.data(), bytes, nullptr, nullptr);
  return text;
}

}  // namespace

std::size_t CharacterCount(std::string_view text) { return Wide(text).size(); }

std::string Characters(std::string_view text, std::size_t first, std::size_t count) {
  const std::wstring wide = Wide(text);
  // substr throws for a start past the end, but shortens the count itself: 5 units from 3 on give
  // 2.
  if (first >= wide.size()) return {};
  return Narrow(std::wstring_view(wide).substr(first, count));
}

}  // namespace varnel::platform
