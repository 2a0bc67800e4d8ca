// The day before a section's date, and the record decode that fills the slots
// of RecordValues through VisitCallFields.
#include "billing/record_decode.h"

#include "billing/calendar.h"
#include "billing/field_decoders.h"

namespace varnel {
namespace {

// The record's extent is part of its type, so a field reaching past its end fails to compile.
template <std::size_t Offset, std::size_t Size>
std::span<const std::uint8_t, Size> Field(CallRecord record) {
  return record.subspan<Offset, Size>();
}

// Writes exactly `width` digits, zero-padded, dropping higher ones: 5 in width 2 starts at divisor
// 10 and gives "05".
void AppendDigits(int value, int width, FixedText<10>& out) {
  int divisor = 1;
  for (int i = 1; i < width; ++i) divisor *= 10;
  for (; divisor > 0; divisor /= 10) out.push_back(static_cast<char>('0' + value / divisor % 10));
}

// Fills the slots from VisitCallFields.
class SlotFields {
 public:
  explicit SlotFields(RecordValues& values) : values_(values) {}

  void Date(std::string_view text) { values_[FieldId::kDate].SetText(text); }
  void Time(std::span<const std::uint8_t, kClockSize> bytes) {
    SlotValue& time = values_[FieldId::kTime];
    time.SetTextSize(DecodeClock(bytes, time.TextRoom<kMaxClock>()));
  }
  void CallingNumber(std::span<const std::uint8_t, kCallingNumberSize> bytes,
                     AreaCodeOption area_code) {
    SlotValue& calling = values_[FieldId::kCallingNumber];
    if (!area_code.on) {
      calling.SetTextSize(DecodeDigits(bytes, calling.TextRoom<kMaxDigits>()));
      return;
    }
    // Decoded outside the slot first, because the area code has to stand before the digits and
    // whether it applies depends on their count and first character.
    const DigitText digits = DecodeDigits(bytes);
    if (AreaCodeApplies(digits)) {
      calling.SetText(area_code.code);
      // Appending to the slot's own text keeps its storage; PrefixAreaCode
      // would build a new string for every record.
      calling.AppendText(digits);
    } else {
      calling.SetText(digits);
    }
  }
  // DecodeCalledNumber has filled it already, first, for the walker.
  void CalledNumber(std::span<const std::uint8_t, kCalledNumberSize>) {}
  void Count(FieldId id, std::uint32_t value) { values_[id].SetNumber(value); }
  void Group(FieldId id, std::optional<std::uint16_t> group_id) {
    if (group_id) {
      values_[id].SetNumber(*group_id);
    } else {
      // No group becomes empty text, not the number 0.
      values_[id].SetTextSize(0);
    }
  }

 private:
  RecordValues& values_;
};

}  // namespace

namespace {

// Four, two and two digits plus two slashes fill the ten characters exactly; push_back does not
// check for room.
FixedText<10> DateText(const CivilDate& date) {
  FixedText<10> text;
  AppendDigits(date.year, 4, text);
  text.push_back('/');
  AppendDigits(date.month, 2, text);
  text.push_back('/');
  AppendDigits(date.day, 2, text);
  return text;
}

}  // namespace

// Borrows from month and year as needed: 2024/03/01 drops to day 0 of February, then takes that
// month's length, giving 2024/02/29. The month is settled before DaysInMonth, which indexes its
// table with it.
std::optional<FixedText<10>> DayBefore(std::string_view date) {
  std::optional<CivilDate> civil = ReadDateText(date);
  if (!civil) return std::nullopt;
  int& year = civil->year;
  int& month = civil->month;
  int& day = civil->day;
  if (--day == 0) {
    if (--month == 0) {
      if (year == 0) return std::nullopt;
      --year;
      month = 12;
    }
    day = DaysInMonth(year, month);
  }
  return DateText(*civil);
}

// Carries the other way: 2023/02/28 becomes day 29, past that month's 28, and so 2023/03/01.
std::optional<FixedText<10>> DayAfter(std::string_view date) {
  std::optional<CivilDate> civil = ReadDateText(date);
  if (!civil) return std::nullopt;
  if (++civil->day > DaysInMonth(civil->year, civil->month)) {
    civil->day = 1;
    if (++civil->month > 12) {
      if (civil->year == 9999) return std::nullopt;
      ++civil->year;
      civil->month = 1;
    }
  }
  return DateText(*civil);
}

SectionDate MakeSectionDate(std::string text) {
  // Must come before the move, which may leave `text` empty.
  auto day_before = DayBefore(text);
  return SectionDate{std::move(text), day_before};
}

void DecodeCalledNumber(CallRecord record, RecordValues& values) {
  SlotValue& called = values[FieldId::kCalledNumber];
  called.SetTextSize(DecodeDigits(Field<kCalledNumberOffset, kCalledNumberSize>(record),
                                  called.TextRoom<kMaxDigits>()));
}

// Decodes into a local text, so no slot changes, and compares decoded digits because fillers and A
// codes let different bytes spell the same marker.
bool CalledNumberIsMarker(CallRecord record) {
  const DigitText called = DecodeDigits(Field<kCalledNumberOffset, kCalledNumberSize>(record));
  return called.view().starts_with(kSectionMarker);
}

// Call in record order with one flag per section, false at its start: hours 22, 19, 22 give the
// day before, then the section's own date twice.
void DecodeRecordFields(CallRecord record, const SectionDate& date, bool& hour19_seen,
                        AreaCodeOption area_code, RecordValues& values) {
  const bool day_before = TakesDayBefore(record, hour19_seen);
  DecodeCallFields(record, date.For(day_before), area_code, values);
}

// Leaves the called number's slot as it was, so DecodeCalledNumber has to run on the same record
// for `values` to be complete.
void DecodeCallFields(CallRecord record, std::string_view date_text, AreaCodeOption area_code,
                      RecordValues& values) {
  SlotFields slots(values);
  VisitCallFields(record, date_text, area_code, slots);
}

}  // namespace varnel
