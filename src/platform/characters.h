// Characters of a file name as the system counts them: decoded as UTF-8 on
// POSIX systems, where each byte of a sequence that is no valid UTF-8 counts
// as a character of its own; as UTF-16 from the code page on Windows.
#ifndef VARNEL_PLATFORM_CHARACTERS_H_
#define VARNEL_PLATFORM_CHARACTERS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace varnel::platform {

// The most bytes one character takes in a name's own encoding.
inline constexpr std::size_t kMaxCharacterBytes = 4;

std::size_t CharacterCount(std::string_view text);

// The length of the valid UTF-8 sequence at the start of `text`: no overlong
// form, no UTF-16 surrogate; 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text);

// Up to `count` characters from character `first` (0-based) on, in the
// text's own encoding; fewer at the end of the text, none past it.
std::string Characters(std::string_view text, std::size_t first, std::size_t count);

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_CHARACTERS_H_
