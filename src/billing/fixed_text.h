// FixedText, a short text held by value, so that decoding a field never
// allocates.
#ifndef VARNEL_BILLING_FIXED_TEXT_H_
#define VARNEL_BILLING_FIXED_TEXT_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace varnel {

// A short text of at most N characters held by value, so that decoding a
// field never allocates.
template <std::size_t N>
class FixedText {
 public:
  constexpr void push_back(char c) { chars_[size_++] = c; }
  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr std::string_view view() const { return {chars_.data(), size_}; }
  constexpr operator std::string_view() const { return view(); }
  // All N characters, those past size() unset.
  constexpr const std::array<char, N>& storage() const { return chars_; }
  // Room for all N characters, to be written directly and then sized with
  // resize().
  constexpr char* data() { return chars_.data(); }
  constexpr void resize(std::size_t size) { size_ = size; }

 private:
  // Left uninitialised: only the first size_ characters are ever read, and
  // clearing the array would cost more than filling it for every field.
  std::array<char, N> chars_;
  std::size_t size_ = 0;
};

}  // namespace varnel

#endif  // VARNEL_BILLING_FIXED_TEXT_H_
