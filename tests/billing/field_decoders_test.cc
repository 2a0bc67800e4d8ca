// Tests of the field decoders: every byte in every place against the digit and
// clock rules, and the rules of counts, groups, area codes and rounding.
#include "billing/field_decoders.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "billing/billing_file.h"
#include "billing/decimal_text.h"

namespace varnel {
namespace {

using testing::Bytes;
using testing::Hex;

// Cuts as well as fills: hex text longer than `size` loses its end, so the result has exactly
// `size` bytes, which the fixed-size spans built from it rely on.
Bytes Padded(std::string_view hex, std::size_t size, std::uint8_t fill) {
  Bytes bytes = Hex(hex);
  bytes.resize(size, fill);
  return bytes;
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct DigitsCase {
  const char* name;
  const char* hex;  // filled up to 10 bytes with the fill byte
  std::uint8_t fill;
  const char* text;
};

// Keeps the test names that CTest lists the same from run to run.
void PrintTo(const DigitsCase& c, std::ostream* os) { *os << c.name; }

class DecodeDigitsTest : public ::testing::TestWithParam<DigitsCase> {};

TEST_P(DecodeDigitsTest, GivesDigitText) {
  const DigitsCase& c = GetParam();
  const Bytes bytes = Padded(c.hex, 10, c.fill);
  EXPECT_EQ(DecodeDigits(std::span<const std::uint8_t, 10>(bytes.data(), 10)).view(), c.text);
}

// The less obvious cases come from two rules. A byte below 0x10 gives only its low half, so 05 is
// "5" and ten zero bytes are ten digits, not twenty. A filler half is skipped without ending the
// number, so 1F 23 is "123", while a whole FF byte ends it, so 12 FF 34 is "12".
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeDigitsTest,
    ::testing::Values(
        DigitsCase{"CalledNumber", "98 41 23 45 6A", 0xFF, "9841234560"},
        DigitsCase{"AllStop", "", 0xFF, ""}, DigitsCase{"FirstByteStops", "FF 12 34", 0x12, ""},
        DigitsCase{"BytesAfterStopIgnored", "12 FF 34", 0x56, "12"},
        DigitsCase{"SmallByteLowHalfOnly", "05", 0xFF, "5"},
        DigitsCase{"ZeroByte", "00", 0xFF, "0"}, DigitsCase{"ZeroCodeByte", "0A", 0xFF, "0"},
        DigitsCase{"FillerByte", "0F", 0xFF, ""},
        DigitsCase{"TenZeroBytes", "", 0x00, "0000000000"},
        DigitsCase{"LeadingZeroCode", "A5", 0xFF, "05"},
        DigitsCase{"TrailingZeroCode", "5A", 0xFF, "50"},
        DigitsCase{"TwoZeroCodes", "AA", 0xFF, "00"}, DigitsCase{"FillerHigh", "F1", 0xFF, "1"},
        DigitsCase{"FillerLow", "1F", 0xFF, "1"}, DigitsCase{"FillerAndZero", "FA", 0xFF, "0"},
        DigitsCase{"Letters", "BC", 0xFF, "BC"},
        DigitsCase{"OddClosedByFiller", "12 3F", 0xFF, "123"},
        DigitsCase{"FillerInMiddle", "1F 23", 0xFF, "123"},
        DigitsCase{"AllFillers", "F F", 0xFF, ""},
        DigitsCase{"TwentyDigits", "", 0x99, "99999999999999999999"},
        DigitsCase{"HeaderMarker", "30 37 30 37 20 20", 0x20, "30373037202020202020"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each part is printed as a plain number, with no check against 24 or 60 and no stop byte: FF is
// 255 here, where in digits and counts it would end the field. 64 0A 63 gives 100:10:99.
TEST(DecodeClockTest, PadsToTwoDigitsAndKeepsThree) {
  const struct {
    const char* hex;
    const char* text;
  } cases[] = {{"13 05 09", "19:05:09"},  {"00 00 00", "00:00:00"},  {"09 05 00", "09:05:00"},
               {"FF 3B 3B", "255:59:59"}, {"64 0A 63", "100:10:99"}, {"BE 00 00", "190:00:00"}};
  for (const auto& c : cases) {
    const Bytes bytes = Hex(c.hex);
    EXPECT_EQ(DecodeClock(std::span<const std::uint8_t, 3>(bytes.data(), 3)).view(), c.text)
        << c.hex;
  }
}

// The digit rule as it reads, a half-byte at a time.
std::string DigitsByTheRule(std::span<const std::uint8_t, 10> bytes) {
  std::string text;
  const auto put = [&text](int code) {
    if (code == 0xA) {
      text += '0';
    } else if (code != 0xF) {
      // The 'A' in the table is never reached, since code A is taken above as a zero; it only
      // holds the place that lets B to E index their own letters.
      text += "0123456789ABCDEF"[code];
    }
  };
  for (std::uint8_t byte : bytes) {
    // Tested on the whole byte before it is split, because two filler halves taken singly would
    // merely be skipped and the bytes after them would still be read.
    if (byte == 0xFF) break;
    // The high half of a byte below 0x10 is left out, not written as 0, so 05 gives "5" and not
    // "05".
    if (byte >= 0x10) put(byte >> 4);
    put(byte & 0x0F);
  }
  return text;
}

// Every byte value in every place, among plain digits, before a stop and
// after one, for the quick decoding of plain numbers and the general one.
TEST(DecodeDigitsTest, EveryByteInEveryPlaceFollowsTheRule) {
  // The first background fills all ten bytes, the second stops after five, and the third has a
  // zero code in every high half, so the changed byte meets each kind of neighbour.
  const std::array<std::uint8_t, 10> backgrounds[] = {
      {0x12, 0x34, 0x56, 0x78, 0x9A, 0x12, 0x34, 0x56, 0x78, 0x9A},
      {0x98, 0x41, 0x23, 0x45, 0x6A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5}};
  for (const auto& background : backgrounds) {
    for (std::size_t place = 0; place < 10; ++place) {
      for (int value = 0; value < 256; ++value) {
        for (bool stop_after : {false, true}) {
          std::array<std::uint8_t, 10> bytes = background;
          bytes[place] = static_cast<std::uint8_t>(value);
          // The last place has no byte after it, so there both passes check the same bytes.
          if (stop_after && place + 1 < bytes.size()) bytes[place + 1] = 0xFF;
          ASSERT_EQ(DecodeDigits(bytes).view(), DigitsByTheRule(bytes))
              << "byte " << value << " at " << place;
        }
      }
    }
  }
}

// Each part's every byte, in each place, in the quick form and the long one.
TEST(DecodeClockTest, EveryByteOfEachPart) {
  for (int value = 0; value < 256; ++value) {
    for (std::size_t part = 0; part < 3; ++part) {
      // The two parts left alone are ordinary values, so a mismatch points at the part being
      // changed.
      std::array<std::uint8_t, 3> bytes = {7, 30, 59};
      bytes[part] = static_cast<std::uint8_t>(value);
      char expected[16];
      // %02d sets a least width and cuts nothing, so 7 gives "07" and 255 stays "255", the same
      // rule the decoder is held to.
      std::snprintf(expected, sizeof expected, "%02d:%02d:%02d", bytes[0], bytes[1], bytes[2]);
      EXPECT_EQ(DecodeClock(bytes).view(), expected) << value << " in part " << part;
    }
  }
}

TEST(DecodeCountTest, BigEndianWithStopByte) {
  // Only an FF in the first byte makes the count 0; later ones are plain digits of the number, so
  // 00 FF FF FF is 16777215. That makes FE FF FF FF, 4278190079, the largest count the field can
  // carry.
  const struct {
    const char* hex;
    std::uint32_t value;
  } cases[] = {{"00 00 30 39", 12345},      {"FF 00 00 01", 0},          {"FF FF FF FF", 0},
               {"00 00 00 FF", 255},        {"7F FF FF FF", 2147483647}, {"00 FF FF FF", 16777215},
               {"80 00 00 00", 2147483648}, {"FE FF FF FF", 4278190079}};
  for (const auto& c : cases) {
    const Bytes bytes = Hex(c.hex);
    EXPECT_EQ(DecodeCount(std::span<const std::uint8_t, 4>(bytes.data(), 4)), c.value) << c.hex;
  }
}

TEST(DecodeGroupIdTest, ZeroAndStopGiveNothing) {
  // Zero and a first byte of FF both mean no group, which is why the result is optional. An FF in
  // the second byte is an ordinary value: 00 FF is 255 and FE FF is 65279.
  const struct {
    const char* hex;
    std::optional<std::uint16_t> id;
  } cases[] = {{"00 00", std::nullopt}, {"FF 12", std::nullopt}, {"FF FF", std::nullopt},
               {"00 FF", 255},          {"01 00", 256},          {"FE FF", 65279}};
  for (const auto& c : cases) {
    const Bytes bytes = Hex(c.hex);
    EXPECT_EQ(DecodeGroupId(std::span<const std::uint8_t, 2>(bytes.data(), 2)), c.id) << c.hex;
  }
}

TEST(PrefixAreaCodeTest, OnlyFiveToSevenCharactersNotStartingWithZero) {
  // Length and first character alone decide: four or eight characters come back unchanged, as does
  // "01234", while "B2345" is prefixed although it starts with a letter.
  const struct {
    const char* number;
    const char* result;
  } cases[] = {{"23456", "456523456"},
               {"1234567", "45651234567"},
               {"123456", "4565123456"},
               {"1234", "1234"},
               {"12345678", "12345678"},
               {"01234", "01234"},
               {"", ""},
               {"B2345", "4565B2345"}};
  for (const auto& c : cases) EXPECT_EQ(PrefixAreaCode(c.number, "4565"), c.result) << c.number;
  // An empty area code leaves even a number of the right length as it was.
  EXPECT_EQ(PrefixAreaCode("23456", ""), "23456");
}

TEST(RoundedSecondsTest, HalfGoesToEven) {
  // Exact halves go to the even second, so 500 gives 0 and both 1500 and 2500 give 2, while 2501
  // is past the half and gives 3. The last case guards against overflow: adding 500 to 4294967295
  // in 32 bits would wrap to 499 and give 0.
  const struct {
    std::uint32_t thousandths;
    std::uint32_t seconds;
  } cases[] = {{0, 0},    {499, 0},  {500, 0},      {1500, 2}, {2500, 2},
               {2501, 3}, {3500, 4}, {125000, 125}, {999, 1},  {4294967295u, 4294967}};
  for (const auto& c : cases) EXPECT_EQ(RoundedSeconds(c.thousandths), c.seconds) << c.thousandths;
}

// Every length of every digit, every three digits in each half of six and
// every four in each half of eight, the edges of those eight and the values
// beyond them, against the standard conversion.
TEST(PutDecimalTest, SameDigitsAsTheStandardConversion) {
  std::vector<std::uint32_t> values = {0, 99999999, 100000000, 4294967295u};
  // Counted in 64 bits because the loop ends on 10000000000 and 9 * 1000000000 + 1 does not fit in
  // 32; values that are too large are dropped before the cast.
  for (std::uint64_t power = 1; power <= 1000000000; power *= 10) {
    for (std::uint64_t digit = 1; digit <= 9; ++digit) {
      for (std::uint64_t value : {digit * power - 1, digit * power, digit * power + 1}) {
        if (value <= UINT32_MAX) values.push_back(static_cast<std::uint32_t>(value));
      }
    }
  }
  // The step shares no factor with 10, so the last digits keep changing as the values climb.
  for (std::uint32_t value = 0; value < 100000000; value += 9973) values.push_back(value);
  // The upper three digits climb while the lower three fall, so both halves take every value from
  // 000 to 999: 7 gives 7992, halves 007 and 992.
  for (std::uint32_t three = 0; three < 1000; ++three) values.push_back(three * 1000 + 999 - three);
  for (std::uint32_t four = 0; four < 10000; ++four) {
    values.push_back(four);
    // The same pairing with four digits a half: 12 gives 129987, halves 0012 and 9987.
    values.push_back(four * 10000 + 9999 - four);
  }
  for (std::uint32_t value : values) {
    char expected[kDecimalRoom];
    const auto end = std::to_chars(expected, expected + kDecimalRoom, value).ptr;
    char text[kDecimalRoom];
    const std::size_t size = PutDecimal(value, text);
    // Compared by length because std::to_chars writes no closing zero; the returned size is what
    // marks the end of the text.
    ASSERT_EQ(std::string_view(text, size), std::string_view(expected, end)) << value;
  }
}

}  // namespace
}  // namespace varnel
