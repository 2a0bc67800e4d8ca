// The texts a database is given: valid UTF-8, which PostgreSQL insists on,
// whatever bytes a file name or a command line held.
#ifndef VARNEL_STORE_STORED_TEXT_H_
#define VARNEL_STORE_STORED_TEXT_H_

#include <string>
#include <string_view>

namespace varnel {

// Whether every byte is below 0x80, which is valid UTF-8 as it stands.
bool IsAscii(std::string_view text);

// `text` with each byte that is not part of a valid UTF-8 sequence replaced
// by U+FFFD. Two names that differ only in such bytes come out the same.
std::string StoredText(std::string_view text);

// `text` told apart from every other text in valid UTF-8: a byte that is not
// part of a valid sequence as \xHH (two lower-case hex digits), a backslash
// as two, everything else as it stands.
std::string EscapedText(std::string_view text);

}  // namespace varnel

#endif  // VARNEL_STORE_STORED_TEXT_H_
