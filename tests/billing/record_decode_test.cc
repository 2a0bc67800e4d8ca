// Tests of the record decode: the worked example, the date rule around hour 19,
// the day before, units, counts and trunk groups, and the section marker.
#include "billing/record_decode.h"

#include <gtest/gtest.h>

#include <random>

#include "billing/field_decoders.h"

#include "billing/billing_file.h"

namespace varnel {
namespace {

using testing::Bytes;
using testing::CallFields;
using testing::EncodeRecord;
using testing::Hex;

// Field offsets in the 48 bytes: called number 0, calling number 10, duration 20, clock 24,
// incoming group 28, units 34, outgoing group 38, alternate units 44. In the two numbers a
// half-byte A reads as 0 and F as nothing, so 98 41 23 45 6A FF gives 9841234560.
const char kWorkedExample[] =
    "98 41 23 45 6A FF FF FF FF FF  23 45 6F FF FF FF FF FF FF FF  00 01 E8 48  14 1E 05  00"
    "  00 11  00 00 00 00  00 00 00 03  00 65  00 00 00 00  00 00 00 03";

CallRecord AsRecord(const Bytes& bytes) { return CallRecord(bytes.data(), 48); }

// Decodes one record the way the walker does.
RecordValues Decode(const Bytes& bytes, std::string_view date, bool& hour19_seen,
                    AreaCodeOption area_code = {}) {
  RecordValues values;
  DecodeCalledNumber(AsRecord(bytes), values);
  // The flag is the caller's, passed on by reference: calls that share one flag decode like
  // records that follow each other, and a fresh flag starts the date rule anew.
  DecodeRecordFields(AsRecord(bytes), MakeSectionDate(std::string(date)), hour19_seen, area_code,
                     values);
  return values;
}

std::string DateOf(std::array<std::uint8_t, 3> clock, std::string_view date, bool& hour19_seen) {
  CallFields fields;
  fields.clock = clock;
  // The text is copied into a string here because the decoded values are a temporary that ends
  // with this statement.
  return std::string(Decode(EncodeRecord(fields), date, hour19_seen)[FieldId::kDate].Text());
}

TEST(DecodeRecordTest, WorkedExample) {
  const Bytes bytes = Hex(kWorkedExample);
  ASSERT_EQ(bytes.size(), 48u);
  bool hour19_seen = false;
  // With the area code on, 4565 goes in front of the calling digits 23456 and gives 456523456.
  const RecordValues values = Decode(bytes, "2004/07/15", hour19_seen, {true, "4565"});
  EXPECT_EQ(values[FieldId::kCalledNumber].Text(), "9841234560");
  EXPECT_EQ(values[FieldId::kCallingNumber].Text(), "456523456");
  EXPECT_EQ(values[FieldId::kTime].Text(), "20:30:05");
  EXPECT_FALSE(hour19_seen);
  EXPECT_EQ(values[FieldId::kDate].Text(), "2004/07/14");
  // 00 01 E8 48 is 125000 milliseconds, high byte first, which makes 125 whole seconds.
  EXPECT_EQ(values[FieldId::kDuration].Text(), "125");
  EXPECT_EQ(values[FieldId::kUnits].Text(), "3");
  EXPECT_EQ(values[FieldId::kIncomingGroup].Text(), "17");
  EXPECT_EQ(values[FieldId::kOutgoingGroup].Text(), "101");
  EXPECT_EQ(values[FieldId::kAlternateUnits].Text(), "3");
}

TEST(DecodeRecordTest, AreaCodeOffLeavesCallingNumber) {
  bool hour19_seen = false;
  const RecordValues values =
      Decode(Hex(kWorkedExample), "2004/07/15", hour19_seen, {false, "4565"});
  EXPECT_EQ(values[FieldId::kCallingNumber].Text(), "23456");
}

// One flag runs through the calls, so their order matters: 21:30 goes a day back at first,
// 19:05:09 sets the flag, and the same 21:30 then keeps the section's date. Hours 9 and 2 neither
// go back nor set it.
TEST(DateRuleTest, LateHoursBelongToTheDayBeforeUntilHour19) {
  bool hour19_seen = false;
  EXPECT_EQ(DateOf({21, 30, 0}, "2004/07/15", hour19_seen), "2004/07/14");
  EXPECT_EQ(DateOf({9, 0, 0}, "2004/07/15", hour19_seen), "2004/07/15");
  EXPECT_EQ(DateOf({2, 0, 0}, "2004/07/15", hour19_seen), "2004/07/15");
  EXPECT_FALSE(hour19_seen);
  EXPECT_EQ(DateOf({19, 5, 9}, "2004/07/15", hour19_seen), "2004/07/15");
  EXPECT_TRUE(hour19_seen);
  EXPECT_EQ(DateOf({21, 30, 0}, "2004/07/15", hour19_seen), "2004/07/15");
}

// The text of 200 starts with 2 and goes a day back, while that of 195 starts with 19 and sets the
// flag. 195 has to come last, since after it the other two would keep the section's date.
TEST(DateRuleTest, HourBytesAboveNinetyNineGoByTheirText) {
  bool hour19_seen = false;
  EXPECT_EQ(DateOf({200, 0, 0}, "2004/07/15", hour19_seen), "2004/07/14");
  EXPECT_EQ(DateOf({255, 0, 0}, "2004/07/15", hour19_seen), "2004/07/14");
  EXPECT_EQ(DateOf({195, 0, 0}, "2004/07/15", hour19_seen), "2004/07/15");
  EXPECT_TRUE(hour19_seen);
}

TEST(DateRuleTest, InvalidSectionDatePassesUnchanged) {
  for (const char* date : {"2026/ab/ab", "2026//", "2026/13/01", "2026/02/29", "2026/07/00",
                           "12026/07/15", "0000/01/01"}) {
    // A fresh flag for each date, so hour 21 would go a day back if the date were valid;
    // 2026/02/29 is not, as 2026 is no leap year.
    bool hour19_seen = false;
    EXPECT_EQ(DateOf({21, 0, 0}, date, hour19_seen), date);
  }
}

// 2000 is a leap year and 1900 is not, so the day before 1 March differs between them.
TEST(DayBeforeTest, CrossesMonthYearAndLeapDay) {
  const struct {
    const char* date;
    const char* before;
  } cases[] = {{"2004/07/15", "2004/07/14"}, {"2004/03/01", "2004/02/29"},
               {"2005/03/01", "2005/02/28"}, {"2005/01/01", "2004/12/31"},
               {"2000/03/01", "2000/02/29"}, {"1900/03/01", "1900/02/28"},
               {"2004/05/01", "2004/04/30"}, {"0001/01/01", "0000/12/31"}};
  for (const auto& c : cases) {
    const auto before = DayBefore(c.date);
    ASSERT_TRUE(before.has_value()) << c.date;
    EXPECT_EQ(before->view(), c.before);
  }
}

// Units of zero, or with FF as their first byte, give way to the alternate units: FF 00 00 05 with
// 7 beside it gives 7, while 2 stays 2. With both zero the result is 0.
TEST(DecodeRecordTest, UnitsFallBackToAlternateUnits) {
  const struct {
    const char* units_hex;
    const char* alternate_hex;
    const char* units;
  } cases[] = {{"00 00 00 00", "00 00 00 07", "7"},
               {"FF 00 00 05", "00 00 00 07", "7"},
               {"00 00 00 00", "00 00 00 00", "0"},
               {"00 00 00 02", "00 00 00 07", "2"}};
  for (const auto& c : cases) {
    Bytes bytes = EncodeRecord({});
    const Bytes units = Hex(c.units_hex);
    const Bytes alternate = Hex(c.alternate_hex);
    std::copy(units.begin(), units.end(), bytes.begin() + 34);
    std::copy(alternate.begin(), alternate.end(), bytes.begin() + 44);
    bool hour19_seen = false;
    const RecordValues values = Decode(bytes, "2004/07/15", hour19_seen);
    EXPECT_EQ(values[FieldId::kUnits].Text(), c.units) << c.units_hex;
    EXPECT_EQ(values[FieldId::kAlternateUnits].Text(),
              std::string(c.alternate_hex) == "00 00 00 00" ? "0" : "7");
  }
}

// 2147483648 is 2 to the 31st and would turn negative in a signed 32-bit integer. 4278190079 is FE
// FF FF FF in hex, the largest count whose first byte is not FF, and as milliseconds it is cut to
// 4278190 seconds.
TEST(DecodeRecordTest, CountsOfTwoToTheThirtyFirstKeepTheirUnsignedValue) {
  CallFields fields;
  fields.duration_ms = 4278190079u;
  fields.units = 2147483648u;
  fields.alternate_units = 4278190079u;
  bool hour19_seen = false;
  const RecordValues values = Decode(EncodeRecord(fields), "2004/07/15", hour19_seen);
  EXPECT_EQ(values[FieldId::kDuration].Text(), "4278190");
  EXPECT_EQ(values[FieldId::kUnits].Text(), "2147483648");
  EXPECT_EQ(values[FieldId::kAlternateUnits].Text(), "4278190079");
}

// A group of 0 becomes empty text and not the number 0.
TEST(DecodeRecordTest, EmptyTrunkGroupsAreText) {
  CallFields fields;
  fields.incoming_group = 0;
  fields.outgoing_group = 0;
  bool hour19_seen = false;
  const RecordValues values = Decode(EncodeRecord(fields), "2004/07/15", hour19_seen);
  EXPECT_FALSE(values[FieldId::kIncomingGroup].IsNumber());
  EXPECT_EQ(values[FieldId::kIncomingGroup].Text(), "");
  EXPECT_EQ(values[FieldId::kOutgoingGroup].Text(), "");
}

}  // namespace
}  // namespace varnel

namespace varnel {
namespace {

TEST(DateRuleTest, HourByteDecidesAsItsTimeTextWould) {
  for (int hour = 0; hour < 256; ++hour) {
    CallFields fields;
    fields.clock = {static_cast<std::uint8_t>(hour), 0, 0};
    const Bytes bytes = EncodeRecord(fields);
    const std::string time(DecodeClock(AsRecord(bytes).subspan<24, 3>()).view());
    for (bool seen_before : {false, true}) {
      bool hour19_seen = seen_before;
      // TakesDayBefore also updates the flag, so the next two checks see its value after the call.
      const bool day_before = TakesDayBefore(AsRecord(bytes), hour19_seen);
      EXPECT_EQ(hour19_seen, seen_before || time.starts_with("19")) << time;
      EXPECT_EQ(day_before, time[0] == '2' && !hour19_seen) << time;
    }
  }
}

TEST(IsSectionMarkerTest, AgreesWithTheDecodedCalledNumber) {
  // Bytes that spell the marker's digits in their many ways.
  const std::uint8_t alphabet[] = {0x30, 0x37, 0x03, 0x07, 0x0A, 0x3A, 0xF3, 0x3F,
                                   0x73, 0xFF, 0x00, 0xA3, 0xF0, 0x0F, 0x7F, 0x98};
  std::mt19937 random(11);
  Bytes bytes = EncodeRecord({});
  for (int round = 0; round < 50000; ++round) {
    for (int i = 0; i < 10; ++i) bytes[i] = alphabet[random() % std::size(alphabet)];
    if (round < 256) bytes[0] = static_cast<std::uint8_t>(round);
    const CallRecord record = AsRecord(bytes);
    const bool marker = DecodeDigits(record.first<10>()).view().starts_with("30373037");
    ASSERT_EQ(IsSectionMarker(record), marker) << "round " << round;
  }
  // Different spellings of one marker: in 03 0A 37 30 37 the first two bytes give one digit each,
  // 3 and 0, and the whole reads 30373037.
  for (const char* hex :
       {"30 37 30 37", "03 0A 37 30 37", "3A 37 3A 37", "F3 0A 37 F3 0A 3F 07", "30 37 30 37 FF"}) {
    const Bytes spelled = Hex(hex);
    std::copy(spelled.begin(), spelled.end(), bytes.begin());
    // The rest of the ten bytes becomes 12 hex, so nothing left from the random rounds takes part;
    // digits after the marker do not matter.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(spelled.size()), bytes.begin() + 10,
              0x12);
    EXPECT_TRUE(IsSectionMarker(AsRecord(bytes))) << hex;
  }
}

}  // namespace
}  // namespace varnel
