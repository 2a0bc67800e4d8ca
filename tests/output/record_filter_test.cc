/*
 * Checks that a filter compares one chosen field of a record with a given text and passes the
 * record only when the two are equal. A list position selects the field, and a filter that is off
 * passes the record.
 */
#include "output/record_filter.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

// Covers a long number, a text with a letter, an empty text, and a value set as a number but
// compared as "12".
RecordValues Values() {
  RecordValues values;
  values[FieldId::kCallingNumber].SetText("456523456");
  values[FieldId::kCalledNumber].SetText("98B4");
  values[FieldId::kIncomingGroup].SetText("");
  values[FieldId::kOutgoingGroup].SetNumber(12);
  return values;
}

// The incoming group comes before the outgoing one here, the reverse of their order in an output
// line.
TEST(ChooseFilterFieldTest, ListPositions) {
  EXPECT_EQ(ChooseFilterField(0), FieldId::kCallingNumber);
  EXPECT_EQ(ChooseFilterField(1), FieldId::kCalledNumber);
  EXPECT_EQ(ChooseFilterField(2), FieldId::kIncomingGroup);
  EXPECT_EQ(ChooseFilterField(3), FieldId::kOutgoingGroup);
}

// Nothing is trimmed or converted: "012" and "12 " do not match 12, and an empty filter text
// matches just an empty field.
TEST(RecordPassesTest, WholeTextCaseSensitive) {
  const RecordValues values = Values();
  const struct {
    int position;
    const char* text;
    bool passes;
  } cases[] = {
      {3, "12", true},        {3, "012", false},   {3, "12 ", false},
      {3, "", false},         {2, "", true},       {2, "0", false},
      {0, "456523456", true}, {0, "23456", false}, {0, "4565-23456", false},
      {1, "98B4", true},      {1, "98b4", false},  {1, "98", false},
  };
  for (const auto& c : cases) {
    const RecordFilter filter{true, ChooseFilterField(c.position), c.text};
    EXPECT_EQ(RecordPasses(values, filter), c.passes) << c.position << " '" << c.text << "'";
  }
}

// The outgoing group is 12, so the same filter switched on would reject this record.
TEST(RecordPassesTest, OffPassesEverything) {
  EXPECT_TRUE(RecordPasses(Values(), {false, FieldId::kOutgoingGroup, "nothing"}));
}

}  // namespace
}  // namespace varnel
