#include "billing/record_values.h"

#include <charconv>

namespace varnel {

void SlotValue::SetText(std::string_view text) {
  is_number_ = false;
  number_ = 0;
  text_.assign(text);
}

void SlotValue::SetNumber(std::uint64_t number) {
  is_number_ = true;
  number_ = number;
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  text_.assign(digits, end);
}

}  // namespace varnel
