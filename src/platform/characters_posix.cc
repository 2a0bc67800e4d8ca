// Characters of a name on POSIX systems: UTF-8, where each byte of a
// sequence that is no valid UTF-8 counts as a character of its own.
#include "platform/characters.h"

namespace varnel::platform {
namespace {

// A byte that starts no valid UTF-8 sequence stands for itself.
std::size_t CharacterBytes(std::string_view text) {
  const std::size_t length = Utf8SequenceLength(text);
  return length == 0 ? 1 : length;
}

}  // namespace

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  while (!text.empty()) {
    text.remove_prefix(CharacterBytes(text));
    ++count;
  }
  return count;
}

std::string Characters(std::string_view text, std::size_t first, std::size_t count) {
  for (; first > 0 && !text.empty(); --first) text.remove_prefix(CharacterBytes(text));
  std::size_t bytes = 0;
  for (; count > 0 && bytes < text.size(); --count) bytes += CharacterBytes(text.substr(bytes));
  return std::string(text.substr(0, bytes));
}

}  // namespace varnel::platform
