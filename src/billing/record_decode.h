// The record decode: a call record's bytes into the slots of RecordValues, a
// section's date and its day before, and the marker and date rule tests.
#ifndef VARNEL_BILLING_RECORD_DECODE_H_
#define VARNEL_BILLING_RECORD_DECODE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "billing/field_decoders.h"
#include "billing/fixed_text.h"
#include "billing/record_layout.h"
#include "billing/record_values.h"

namespace varnel {

using CallRecord = std::span<const std::uint8_t, kRecordSize>;

// The date of a day section, with the day before it worked out once at the
// section's start for the records of hours 20 to 23 that belong to the
// previous day.
struct SectionDate {
  std::string text;
  // Empty when `text` is no valid calendar date of the form YYYY/MM/DD; such
  // records keep `text` unchanged.
  std::optional<FixedText<10>> day_before;

  // The date text of a record that TakesDayBefore has judged.
  std::string_view For(bool takes_day_before) const {
    return takes_day_before && day_before ? day_before->view() : std::string_view(text);
  }
};

SectionDate MakeSectionDate(std::string text);

// The day before a date "YYYY/MM/DD", in the same form; nothing when the text
// is not a valid calendar date of that form or the day before has no
// four-digit year.
std::optional<FixedText<10>> DayBefore(std::string_view date);
// The day after, the same way; nothing past 9999/12/31.
std::optional<FixedText<10>> DayAfter(std::string_view date);

struct AreaCodeOption {
  bool on = false;
  std::string_view code;
};

// Slot 4 from bytes 0 to 9: decoded first, so that the walker can tell a
// section header from a call record.
void DecodeCalledNumber(CallRecord record, RecordValues& values);

// IsSectionMarker once neither the called number's first byte nor a
// header's own marker bytes have told.
bool CalledNumberIsMarker(CallRecord record);

// Whether a called number whose first byte is `first` may begin with the
// marker: the byte's own digits, by the rule of DecodeDigits, are "30", "3"
// or none (fillers), which the next bytes then have to go on from.
constexpr bool MayBeginMarker(std::uint8_t first) {
  if (first == 0xFF) return false;
  const auto code_text = [](int code) -> std::string_view {
    if (code == 0xF) return "";
    return code == 0xA ? "0" : std::string_view("0123456789ABCDE").substr(code, 1);
  };
  std::string_view text = first < 0x10 ? code_text(first) : code_text(first >> 4);
  const std::string_view low = first < 0x10 ? "" : code_text(first & 0x0F);
  if (text.empty()) return low.empty() || low == "3";
  if (text != "3") return false;
  return low.empty() || low == "0";
}

inline constexpr std::array<bool, 256> kMayBeginMarker = [] {
  std::array<bool, 256> table{};
  for (int byte = 0; byte < 256; ++byte)
    table[byte] = MayBeginMarker(static_cast<std::uint8_t>(byte));
  return table;
}();

// True when the called number begins with the section marker: the walk has
// landed on the next section's header. Inline, as the scanner asks it of
// every record: the first byte alone tells of nearly every called number
// that it does not begin with the marker, with one look-up and no guess at
// its digits that goes wrong. A header's own marker bytes, met once a
// section, give the marker as they stand.
inline bool IsSectionMarker(CallRecord record) {
  const std::uint8_t first = record[kCalledNumberOffset];
  if (!kMayBeginMarker[first]) return false;
  if (first == 0x30 && record[kCalledNumberOffset + 1] == 0x37 &&
      record[kCalledNumberOffset + 2] == 0x30 && record[kCalledNumberOffset + 3] == 0x37) {
    return true;
  }
  return CalledNumberIsMarker(record);
}

// The part of the date rule that depends on the order of the records: a
// record of hour 19 sets `hour19_seen`, which keeps the later records of the
// section on its own date; before it, records of hours 20 to 23 take the day
// before. Decided from the hour byte, as its time text would decide it: it
// begins with "19" for 19 and 190 to 199, and with '2' for 20 to 29 and 200
// to 255. Inline, as the scanner asks it of every record.
inline bool TakesDayBefore(CallRecord record, bool& hour19_seen) {
  const std::uint8_t hour = record[kClockOffset];
  if (hour == 19 || (hour >= 190 && hour <= 199)) hour19_seen = true;
  const bool late = (hour >= 20 && hour <= 29) || hour >= 200;
  return late && !hour19_seen;
}

// Slots 1 to 9 but 4, in FieldId order. `hour19_seen` is set by a
// record of hour 19 and keeps later records of the section on its own date.
void DecodeRecordFields(CallRecord record, const SectionDate& date, bool& hour19_seen,
                        AreaCodeOption area_code, RecordValues& values);

// The same once TakesDayBefore has chosen the record's date text: what is
// left depends on the record alone, so records can be decoded in any order.
void DecodeCallFields(CallRecord record, std::string_view date_text, AreaCodeOption area_code,
                      RecordValues& values);

// Hands what the fields of a record known to be no section marker decode to,
// to `out`, field by field in the order of FieldId, so that a line can be
// built from it in one pass as well as the slots filled:
//   out.Date(date_text)
//   out.Time(clock bytes)
//   out.CallingNumber(digit bytes, area_code)
//   out.CalledNumber(digit bytes)
//   out.Count(id, value) for duration, units and the alternate units
//   out.Group(id, group id) for the trunk groups, nothing for one without
// The digits and the clock are left to `out`, which may skip a field it
// does not keep.
template <typename Out>
void VisitCallFields(CallRecord record, std::string_view date_text, AreaCodeOption area_code,
                     Out& out) {
  out.Date(date_text);
  out.Time(record.subspan<kClockOffset, kClockSize>());
  out.CallingNumber(record.subspan<kCallingNumberOffset, kCallingNumberSize>(), area_code);
  out.CalledNumber(record.subspan<kCalledNumberOffset, kCalledNumberSize>());
  out.Count(FieldId::kDuration,
            RoundedSeconds(DecodeCount(record.subspan<kDurationOffset, kCountSize>())));
  const std::uint32_t units = DecodeCount(record.subspan<kUnitsOffset, kCountSize>());
  const std::uint32_t alternate_units =
      DecodeCount(record.subspan<kAlternateUnitsOffset, kCountSize>());
  out.Count(FieldId::kUnits, units == 0 ? alternate_units : units);
  out.Group(FieldId::kOutgoingGroup,
            DecodeGroupId(record.subspan<kOutgoingGroupOffset, kGroupIdSize>()));
  out.Group(FieldId::kIncomingGroup,
            DecodeGroupId(record.subspan<kIncomingGroupOffset, kGroupIdSize>()));
  out.Count(FieldId::kAlternateUnits, alternate_units);
}

// All nine slots of a record known to be no section marker.
inline void DecodeCallRecord(CallRecord record, std::string_view date_text,
                             AreaCodeOption area_code, RecordValues& values) {
  DecodeCalledNumber(record, values);
  DecodeCallFields(record, date_text, area_code, values);
}

}  // namespace varnel

#endif  // VARNEL_BILLING_RECORD_DECODE_H_
