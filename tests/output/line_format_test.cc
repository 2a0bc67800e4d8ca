// Tests of the line format: field order, delimiters, lines of every layout and
// length, and lines from a record's bytes that are those of its values.
#include "output/line_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "billing/billing_file.h"
#include "billing/record_decode.h"
#include "output/format_record.h"
#include "output/record_run.h"

namespace varnel {
namespace {

// Joins the lines it receives with nothing in between, so a comparison also covers the CR LF at
// the end of a line and the order of several lines.
class StringSink final : public LineSink {
 public:
  void WriteLine(std::string_view line) override { text += line; }
  std::string text;
};

// The worked example's record: 2004/07/14 20:30:05, calling 456523456,
// called 9841234560, 125 s, 3 units, O/G 101, I/C 17.
RecordValues WorkedExample() {
  const testing::Bytes bytes = testing::EncodeRecord({});
  RecordValues values;
  bool hour19_seen = false;
  const CallRecord record(bytes.data(), 48);
  DecodeCalledNumber(record, values);
  // The section date is 2004/07/15, yet the tests expect 2004/07/14: with hour19_seen still false,
  // a record of 20:30:05 takes the day before. The area code 4565 goes in front of the record's
  // own 23456 and gives 456523456.
  DecodeRecordFields(record, MakeSectionDate("2004/07/15"), hour19_seen, {true, "4565"}, values);
  return values;
}

// Field ids count from 1 and the flags from 0, hence the subtraction. The flags start as false,
// and since they only mark membership, the order of the ids in the list is lost here.
FieldChecks Checks(std::initializer_list<FieldId> ids) {
  FieldChecks checks{};
  for (FieldId id : ids) checks[static_cast<int>(id) - 1] = true;
  return checks;
}

// Sets widths, gap, delimiter and fields together, so that a test varies just what it is about.
// The delimiter is filled in for fixed-width formats too, where the expected lines show no trace
// of it.
LineFormat Format(bool delimited, const FieldChecks& checks, std::string_view combo = "Comma") {
  LineFormat format;
  format.widths = InitWidths();
  format.pad_gap = 5;
  format.delimited = delimited;
  format.delimiter = ChooseDelimiter(combo);
  format.fields = SelectFields(checks);
  return format;
}

// Uses a new sink and scratch string for each call, so the result depends on nothing written
// before. That makes it the reference for the tests that reuse a writer.
std::string Line(const RecordValues& values, const LineFormat& format) {
  StringSink sink;
  std::string scratch;
  WriteRecord(values, format, scratch, sink);
  return sink.text;
}

// The incoming group is named first but comes out second, because the selection follows the field
// ids. Selecting nothing is valid and gives a count of 0.
TEST(SelectFieldsTest, AscendingFieldOrder) {
  const FieldSelection selection = SelectFields(Checks({FieldId::kIncomingGroup, FieldId::kTime}));
  ASSERT_EQ(selection.count(), 2);
  EXPECT_EQ(selection[0], FieldId::kTime);
  EXPECT_EQ(selection[1], FieldId::kIncomingGroup);
  EXPECT_EQ(SelectFields(FieldChecks{}).count(), 0);
  EXPECT_EQ(SelectFields(kAllFields).count(), 8);
}

// The match is case-sensitive: "comma" is not translated and would stand between fields as five
// letters. An empty choice stays empty, which means no delimiter at all.
TEST(ChooseDelimiterTest, OnlyTheThreeExactWordsAreTranslated) {
  EXPECT_EQ(ChooseDelimiter("Comma"), ",");
  EXPECT_EQ(ChooseDelimiter("Tab"), "\t");
  EXPECT_EQ(ChooseDelimiter("Space"), " ");
  EXPECT_EQ(ChooseDelimiter("comma"), "comma");
  EXPECT_EQ(ChooseDelimiter("|"), "|");
  EXPECT_EQ(ChooseDelimiter(""), "");
}

// Delimiters stand between fields and not after the last, so a line of one field has none. With an
// empty delimiter the time 20:30:05 and the units 3 run together as 20:30:053.
TEST(WriteRecordTest, DelimitedLines) {
  const RecordValues values = WorkedExample();
  const struct {
    const char* name;
    FieldChecks checks;
    const char* combo;
    const char* line;
  } cases[] = {
      {"all", kAllFields, "Comma", "2004/07/14,20:30:05,456523456,9841234560,125,3,101,17\r\n"},
      {"called alone", Checks({FieldId::kCalledNumber}), "Comma", "9841234560\r\n"},
      {"time and called", Checks({FieldId::kCalledNumber, FieldId::kTime}), "Comma",
       "20:30:05,9841234560\r\n"},
      {"bar", Checks({FieldId::kTime, FieldId::kUnits}), "|", "20:30:05|3\r\n"},
      {"word", Checks({FieldId::kTime, FieldId::kUnits}), "comma", "20:30:05comma3\r\n"},
      {"empty", Checks({FieldId::kTime, FieldId::kUnits}), "", "20:30:053\r\n"},
      {"tab", Checks({FieldId::kTime, FieldId::kUnits}), "Tab", "20:30:05\t3\r\n"},
      {"space", Checks({FieldId::kTime, FieldId::kUnits}), "Space", "20:30:05 3\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Line(values, Format(true, c.checks, c.combo)), c.line) << c.name;
}

// An empty value still takes its place. Delimited, the two empty groups leave ",," after the
// units, so later columns would not shift; in fixed width, an empty outgoing group becomes 11
// spaces.
TEST(WriteRecordTest, EmptyValuesKeepTheirDelimiters) {
  RecordValues values = WorkedExample();
  values[FieldId::kOutgoingGroup].SetText("");
  values[FieldId::kIncomingGroup].SetText("");
  EXPECT_EQ(Line(values, Format(true, kAllFields)),
            "2004/07/14,20:30:05,456523456,9841234560,125,3,,\r\n");
  EXPECT_EQ(Line(values, Format(false, Checks({FieldId::kOutgoingGroup, FieldId::kUnits}))),
            "3         "
            "           \r\n");
}

// A column is the field's width plus the gap of 5, and the last field is padded as well. The date,
// for example, has 10 characters and fills a column of 15.
TEST(WriteRecordTest, FixedWidthLines) {
  const RecordValues values = WorkedExample();
  const std::string all = Line(values, Format(false, kAllFields));
  EXPECT_EQ(all,
            "2004/07/14     20:30:05     456523456            9841234560           "
            "125       3         101        17         \r\n");
  // The columns are 15, 13, 21, 21, 10, 10, 11 and 11 wide, 112 in all; the other 2 characters are
  // CR LF.
  EXPECT_EQ(all.size(), 112u + 2);
  EXPECT_EQ(Line(values, Format(false, Checks({FieldId::kCalledNumber}))),
            "9841234560           \r\n");
  EXPECT_EQ(Line(values, Format(false, Checks({FieldId::kCallingNumber, FieldId::kCalledNumber}))),
            "456523456            9841234560           \r\n");
}

// Values are never cut to fit. The calling number has 23 characters for a column of 21, so it
// pushes the later fields 2 places to the right, and the ten-digit units leave no space before the
// group 101.
TEST(WriteRecordTest, FullAndOverlongValuesGetNoSpaces) {
  RecordValues values = WorkedExample();
  values[FieldId::kUnits].SetNumber(4294967295u);  // ten digits fill 5 + 5
  values[FieldId::kCallingNumber].SetText("12345678901234567890123");
  const FieldChecks checks =
      Checks({FieldId::kCallingNumber, FieldId::kUnits, FieldId::kOutgoingGroup});
  EXPECT_EQ(Line(values, Format(false, checks)),
            "123456789012345678901234294967295101        \r\n");
}

// Texts and delimiters longer than the writer's copy block take its slow
// path; the lines must not differ from those of short ones.
TEST(WriteRecordTest, TextsAndDelimitersLongerThanABlock) {
  // With the 5 digits from the record this makes a calling number of 35 characters, which also
  // exceeds its fixed column of 21.
  const std::string area_code(30, '7');
  const testing::Bytes bytes = testing::EncodeRecord({});
  RecordValues values;
  bool hour19_seen = false;
  const CallRecord record(bytes.data(), 48);
  DecodeCalledNumber(record, values);
  DecodeRecordFields(record, MakeSectionDate("2004/07/15"), hour19_seen, {true, area_code}, values);
  const std::string calling = area_code + "23456";
  // Stops the test here if decoding gives another number, so that a later failure points to the
  // writer.
  ASSERT_EQ(values[FieldId::kCallingNumber].Text(), calling);

  const FieldChecks checks = Checks({FieldId::kTime, FieldId::kCallingNumber, FieldId::kUnits});
  const std::string delimiter(40, '|');
  EXPECT_EQ(Line(values, Format(true, checks, delimiter)),
            "20:30:05" + delimiter + calling + delimiter + "3\r\n");
  EXPECT_EQ(Line(values, Format(false, checks)), "20:30:05     " + calling + "3         \r\n");

  // One writer for many lines, as a run keeps it: a long line and then a
  // short one leave nothing of the first behind.
  LineWriter writer(Format(true, checks, delimiter));
  StringSink sink;
  WriteRecord(values, writer, sink);
  // The text shrinks from 35 characters to 5 while the writer stays the same.
  values[FieldId::kCallingNumber].SetText("23456");
  WriteRecord(values, writer, sink);
  EXPECT_EQ(sink.text, "20:30:05" + delimiter + calling + delimiter + "3\r\n" + "20:30:05" +
                           delimiter + "23456" + delimiter + "3\r\n");
}

// The text output appends its lines to a batch's buffer; each layout of the
// writer, with texts that fit a block and one that does not, gives there the
// lines it builds on its own.
TEST(WriteRecordTest, AppendedLinesAreTheBuiltOnes) {
  const RecordValues short_values = WorkedExample();
  RecordValues long_values = WorkedExample();
  long_values[FieldId::kCallingNumber].SetText(std::string(40, '7'));
  // Declared before the table because the string_view in it refers to this string's characters,
  // which must outlive the loop.
  const std::string long_delimiter(40, '|');
  const struct {
    const char* name;
    bool delimited;
    std::string_view combo;
  } cases[] = {{"one character", true, "Comma"},
               {"short text", true, "::"},
               {"long text", true, long_delimiter},
               {"fixed width", false, "Comma"}};
  for (const auto& c : cases) {
    const LineFormat format = Format(c.delimited, kAllFields, c.combo);
    LineWriter writer(format);
    RecordBuffer buffer;
    std::string expected;
    // The short record comes again after the long one, to show that neither the writer nor the
    // buffer carries anything over from the long text.
    const RecordValues* const records[] = {&short_values, &long_values, &short_values};
    for (const RecordValues* values : records) {
      writer.Append(*values, buffer);
      expected += Line(*values, format);
    }
    EXPECT_EQ(buffer.view(), expected) << c.name;
  }
}

// A run without a filter builds its lines straight from the record's bytes,
// one at a time or a run of them at once; every layout, selection and area
// code gives the lines of the decoded values, on either date of a section,
// for worked-example records and for bytes of every kind.
TEST(WriteRecordTest, LinesFromRecordBytesAreThoseOfTheValues) {
  std::vector<testing::Bytes> records = {testing::EncodeRecord({})};
  std::uint32_t state = 12345;
  for (int i = 0; i < 200; ++i) {
    testing::Bytes bytes(48);
    for (std::uint8_t& byte : bytes) {
      state = state * 1103515245 + 12345;
      byte = static_cast<std::uint8_t>(state >> 16);
    }
    records.push_back(bytes);
  }
  const std::string long_area_code(30, '7');
  const AreaCodeOption area_codes[] = {{}, {true, "4565"}, {true, long_area_code}};
  const FieldChecks selections[] = {
      kAllFields, Checks({FieldId::kCallingNumber}),
      Checks({FieldId::kDate, FieldId::kCalledNumber, FieldId::kUnits}),
      Checks({FieldId::kTime, FieldId::kOutgoingGroup, FieldId::kIncomingGroup})};
  const std::string long_delimiter(40, '|');
  const struct {
    bool delimited;
    std::string_view combo;
  } layouts[] = {{true, "Comma"}, {true, "::"}, {true, long_delimiter}, {false, "Comma"}};
  const SectionDate date = MakeSectionDate("2004/07/15");
  std::vector<std::uint8_t> all_bytes;
  std::vector<std::uint8_t> takes_day_before;
  for (const testing::Bytes& bytes : records) {
    all_bytes.insert(all_bytes.end(), bytes.begin(), bytes.end());
    takes_day_before.push_back(takes_day_before.size() % 3 == 1);
  }
  for (const auto& layout : layouts) {
    for (const FieldChecks& checks : selections) {
      const LineFormat format = Format(layout.delimited, checks, layout.combo);
      LineWriter writer(format);
      for (const AreaCodeOption& area_code : area_codes) {
        RecordBuffer from_bytes;
        RecordBuffer from_run;
        std::string from_values;
        std::string from_run_values;
        for (std::size_t i = 0; i < records.size(); ++i) {
          const CallRecord record(records[i].data(), 48);
          RecordValues values;
          DecodeCallRecord(record, date.text, area_code, values);
          from_values += Line(values, format);
          const std::uint8_t section_date[] = {0};
          const SectionRecords section{records[i], 0};
          writer.AppendRun(testing::OneSection(section, section_date, date, area_code), from_bytes);
          DecodeCallRecord(record, date.For(takes_day_before[i] != 0), area_code, values);
          from_run_values += Line(values, format);
        }
        const SectionRecords all{all_bytes, 0};
        writer.AppendRun(testing::OneSection(all, takes_day_before, date, area_code), from_run);
        ASSERT_EQ(from_bytes.view(), from_values)
            << layout.combo << " " << format.fields.count() << " " << area_code.code;
        ASSERT_EQ(from_run.view(), from_run_values)
            << layout.combo << " " << format.fields.count() << " " << area_code.code;
      }
    }
  }
}

// Pad adds 11 spaces to ten digits and 9 to twelve, since the column is 21 wide either way. An
// empty date gives a column of 15 spaces.
TEST(PadTest, FillsToTheColumn) {
  const LineFormat format = Format(false, kAllFields);
  EXPECT_EQ(Pad("9841234560", FieldId::kCalledNumber, format), "9841234560           ");
  EXPECT_EQ(Pad("984123456012", FieldId::kCalledNumber, format).size(), 21u);
  EXPECT_EQ(Pad("", FieldId::kDate, format), std::string(15, ' '));
}

}  // namespace
}  // namespace varnel
