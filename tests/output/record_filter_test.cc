// Tests of the record filter: the filter box's positions, whole-text matches,
// and the names of the fields it compares.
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
    const RecordFilter filter{ChooseFilterField(c.position), c.text};
    EXPECT_EQ(RecordPasses(values, filter), c.passes) << c.position << " '" << c.text << "'";
  }
}

// The command line and the stored options name the fields as the filter box
// lists them.
TEST(FilterFieldNameTest, NamesInTheOrderOfTheFilterBox) {
  const char* const names[] = {"calling", "called", "ic", "og"};
  for (int position = 0; position < 4; ++position) {
    const FieldId field = ChooseFilterField(position);
    EXPECT_EQ(FilterFieldName(field), names[position]);
    EXPECT_EQ(FilterFieldByName(names[position]), field);
  }
  EXPECT_EQ(FilterFieldByName("OG"), std::nullopt);
  EXPECT_EQ(FilterFieldByName(""), std::nullopt);
  EXPECT_EQ(FilterText({FieldId::kOutgoingGroup, ""}), "og=");
}

}  // namespace
}  // namespace varnel
