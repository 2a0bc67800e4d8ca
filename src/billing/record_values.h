#ifndef VARNEL_BILLING_RECORD_VALUES_H_
#define VARNEL_BILLING_RECORD_VALUES_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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
 public:
  void SetText(std::string_view text);
  void SetNumber(std::uint64_t number);
  // Extends a text slot.
  void AppendText(std::string_view text) { text_.append(text); }

  bool IsNumber() const { return is_number_; }
  // 0 for a text slot.
  std::uint64_t Number() const { return number_; }
  std::string_view Text() const { return text_; }

 private:
  bool is_number_ = false;
  std::uint64_t number_ = 0;
  std::string text_;
};

// The decoded values of the current record, slots 0 to 9; slot 0 is never
// written, slots 1 to 9 are addressed by FieldId.
class RecordValues {
 public:
  SlotValue& operator[](FieldId id) { return slots_[static_cast<int>(id)]; }
  const SlotValue& operator[](FieldId id) const { return slots_[static_cast<int>(id)]; }

 private:
  std::array<SlotValue, 10> slots_;
};

}  // namespace varnel

#endif  // VARNEL_BILLING_RECORD_VALUES_H_
