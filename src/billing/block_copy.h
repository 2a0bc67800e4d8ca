// BlockCopy, the rule by which a line is put together: each piece copied as a
// whole block of constant size, by the slots and the line writer alike.
#ifndef VARNEL_BILLING_BLOCK_COPY_H_
#define VARNEL_BILLING_BLOCK_COPY_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace varnel {

// The one rule by which a line is put together: every piece (a value, a
// delimiter, the spaces after a fixed-width column) that fits a block is
// copied as a whole block of kSize characters, and the next piece overwrites
// what lay past its end. A copy of constant size compiles to a few moves,
// where one of the piece's own length is a library call that costs more than
// the rest of the piece's work. So the space a line is built in reaches one
// block past the end of its last piece, and a piece's source is a whole block
// long, whatever its size.
class BlockCopy {
 public:
  static constexpr std::size_t kSize = 32;

  // The room a line of `size` characters is built in.
  static constexpr std::size_t Room(std::size_t size) { return size + kSize; }

  // Puts the first `size` characters of a block that starts at `block`.
  static char* PutBlock(char* out, const char* block, std::size_t size) {
    std::memcpy(out, block, kSize);
    return out + size;
  }
  // Puts a text whose source is no whole block, such as a date or an area
  // code: one of 8 to 16 characters, as a date is, in two moves of eight
  // that overlap.
  static char* PutText(char* out, std::string_view text) {
    const std::size_t size = text.size();
    if (size >= 8 && size <= 16) {
      std::memcpy(out, text.data(), 8);
      std::memcpy(out + size - 8, text.data() + size - 8, 8);
      return out + size;
    }
    return std::copy(text.begin(), text.end(), out);
  }
  static char* PutSpaces(char* out, std::size_t count) {
    static constexpr char kSpaces[kSize + 1] = "                                ";
    static_assert(sizeof kSpaces - 1 == kSize);
    if (count > kSize) return std::fill_n(out, count, ' ');
    return PutBlock(out, kSpaces, count);
  }
};

}  // namespace varnel

#endif  // VARNEL_BILLING_BLOCK_COPY_H_
