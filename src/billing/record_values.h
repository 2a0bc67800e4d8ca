// RecordValues, the decoded values of the current record, one slot a field,
// each slot kept from record to record so that refilling it does not allocate.
#ifndef VARNEL_BILLING_RECORD_VALUES_H_
#define VARNEL_BILLING_RECORD_VALUES_H_

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "billing/block_copy.h"
#include "billing/decimal_text.h"
#include "billing/fixed_text.h"

namespace varnel {

// The fields of a decoded record. Check box Check1(k) stands for FieldId k+1;
// AlternateUnits has no check box and is never written out.
enum class FieldId : int {
  kDate = 1,
  kTime = 2,
  kCallingNumber = 3,
  kCalledNumber = 4,
  kDuration = 5,
  kUnits = 6,
  kOutgoingGroup = 7,
  kIncomingGroup = 8,
  kAlternateUnits = 9,
};

inline constexpr int kOutputFieldCount = 8;

// One slot: a text or a whole number. Both are read through their text form;
// a number's text form is its decimal digits. The slot keeps its storage from
// one record to the next, so refilling it does not allocate.
class SlotValue {
  // Every text a record decodes to fits in the slot itself, which spares the
  // per-record path the bookkeeping of a std::string. Only a calling number
  // behind a long area code, as the operator may type it, goes to long_.
  // A text held here is a whole block for CopyText.
  static constexpr std::size_t kInlineSize = BlockCopy::kSize;

 public:
  void SetText(std::string_view text) {
    // A date, the text every record is given, in two moves of eight that
    // overlap, instead of a copy of the text's own length.
    if (text.size() >= 8 && text.size() <= 16) {
      is_number_ = false;
      number_ = 0;
      size_ = text.size();
      std::memcpy(inline_.data(), text.data(), 8);
      std::memcpy(inline_.data() + size_ - 8, text.data() + size_ - 8, 8);
      return;
    }
    SetOtherText(text);
  }
  // Copies all N characters of a decoded field's text, not only its size():
  // a copy of constant size compiles to a few moves, where one of the text's
  // own length is a library call.
  template <std::size_t N>
  requires(N <= kInlineSize) void SetText(const FixedText<N>& text) {
    is_number_ = false;
    number_ = 0;
    size_ = text.size();
    std::memcpy(inline_.data(), text.storage().data(), N);
  }
  // Room in the slot for a text of up to N characters, for a decoder to write
  // straight into; SetTextSize then makes the slot that text. Decoding into a
  // text of its own and copying that here would make the copy wait for the
  // decoder's single-character writes to land.
  template <std::size_t N>
  requires(N <= kInlineSize) std::span<char, N> TextRoom() {
    return std::span<char, N>(inline_.data(), N);
  }
  void SetTextSize(std::size_t size) {
    is_number_ = false;
    number_ = 0;
    size_ = size;
  }
  // Defined here so that the record decode compiles it in place.
  void SetNumber(std::uint64_t number) {
    is_number_ = true;
    number_ = number;
    // Twenty digits at the most, which the slot itself always holds. Every
    // count of a record fits 32 bits, whose conversion is the quicker one.
    static_assert(kInlineSize >= 20 && kInlineSize >= kDecimalRoom);
    if (number <= UINT32_MAX) {
      size_ = PutDecimal(static_cast<std::uint32_t>(number), inline_.data());
    } else {
      const std::to_chars_result written =
          std::to_chars(inline_.data(), inline_.data() + kInlineSize, number);
      size_ = static_cast<std::size_t>(written.ptr - inline_.data());
    }
  }
  // Extends a text slot.
  void AppendText(std::string_view text);

  bool IsNumber() const { return is_number_; }
  // 0 for a text slot.
  std::uint64_t Number() const { return number_; }
  std::size_t TextSize() const { return size_; }
  std::string_view Text() const {
    return {size_ <= kInlineSize ? inline_.data() : long_.data(), size_};
  }

  // The same for a text known to fit the slot itself, TextSize() at most
  // BlockCopy::kSize: no test of where the text lies.
  char* CopyInlineText(char* out) const { return BlockCopy::PutBlock(out, inline_.data(), size_); }
  // Writes the text form at `out` by the rule of BlockCopy and returns the
  // end of it.
  char* CopyText(char* out) const {
    // Read before the copy: the compiler cannot tell that writing at `out`
    // leaves the slot alone.
    const std::size_t size = size_;
    if (size <= kInlineSize) return BlockCopy::PutBlock(out, inline_.data(), size);
    return std::copy(long_.begin(), long_.end(), out);
  }

 private:
  void SetOtherText(std::string_view text);

  bool is_number_ = false;
  std::uint64_t number_ = 0;
  std::size_t size_ = 0;
  std::array<char, kInlineSize> inline_;
  std::string long_;  // the text when size_ > kInlineSize
};

// The decoded values of the current record, slots 0 to 9; slot 0 is never
// written, slots 1 to 9 are addressed by FieldId.
class RecordValues {
 public:
  SlotValue& operator[](FieldId id) { return slots_[static_cast<int>(id)]; }
  const SlotValue& operator[](FieldId id) const { return slots_[static_cast<int>(id)]; }
  // The size of the longest text of all slots: a fixed loop that tests no
  // slot, cheaper for a line than looking up only the slots it writes.
  std::size_t LongestText() const {
    std::size_t longest = 0;
    for (const SlotValue& slot : slots_) longest = std::max(longest, slot.TextSize());
    return longest;
  }

 private:
  std::array<SlotValue, 10> slots_;
};

}  // namespace varnel

#endif  // VARNEL_BILLING_RECORD_VALUES_H_
