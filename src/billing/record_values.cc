// The slot texts that take the longer way: texts of another size than a date's,
// and a calling number lengthened by its area code.
#include "billing/record_values.h"

#include <algorithm>

namespace varnel {

void SlotValue::SetOtherText(std::string_view text) {
  is_number_ = false;
  number_ = 0;
  size_ = text.size();
  if (size_ <= kInlineSize) {
    std::copy_n(text.data(), size_, inline_.data());
  } else {
    long_.assign(text);
  }
}

void SlotValue::AppendText(std::string_view text) {
  const std::size_t size = size_ + text.size();
  if (size <= kInlineSize) {
    std::copy_n(text.data(), text.size(), inline_.data() + size_);
  } else {
    // long_ may still hold an earlier text, so the inline part replaces it before the append.
    if (size_ <= kInlineSize) long_.assign(inline_.data(), size_);
    long_.append(text);
  }
  size_ = size;
}

}  // namespace varnel
