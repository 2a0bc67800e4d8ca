// Tests of what reading a store back builds on: the loads grouped into
// files, and the rows of tab-separated text taken apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/stored_records.h"
#include "store/text_row.h"

namespace varnel {
namespace {

ImportRow Import(std::int64_t id, std::string name, std::uint64_t size, std::string exchange = "") {
  ImportRow row;
  row.import_id = id;
  row.file_name = name;
  row.file_name_escaped = std::move(name);
  row.file_size = size;
  row.exchange = std::move(exchange);
  return row;
}

// Each file as its name and loads.
std::vector<std::pair<std::string, std::vector<std::int64_t>>> Files(
    const std::vector<StoredFile>& files) {
  std::vector<std::pair<std::string, std::vector<std::int64_t>>> out;
  for (const StoredFile& file : files) out.emplace_back(file.first->file_name, file.loads);
  return out;
}

TEST(GroupLoadsTest, AGrownFileKeepsThePlaceOfItsFirstLoad) {
  std::vector<ImportRow> imports = {
      Import(1, "A.DAT", 234),      Import(2, "B.DAT", 420), Import(3, "A.DAT", 468),  // A grew
      Import(4, "A.DAT", 138),       // next year's A, smaller: a file of its own
      Import(5, "A.DAT", 500),       // which grew in turn
      Import(6, "B.DAT", 900, "n"),  // another exchange's B
      Import(7, "B.DAT", 1000),      // B grew, with C of another exchange between
  };
  using Expected = std::vector<std::pair<std::string, std::vector<std::int64_t>>>;
  EXPECT_EQ(Files(GroupLoads(imports, {})),
            (Expected{{"A.DAT", {1, 3}}, {"B.DAT", {2, 7}}, {"A.DAT", {4, 5}}, {"B.DAT", {6}}}));
  EXPECT_EQ(Files(GroupLoads(imports, {"n"})), (Expected{{"B.DAT", {6}}}));
  EXPECT_EQ(Files(GroupLoads(imports, {"", "n"})), Files(GroupLoads(imports, {})));
  // Other options make other rows: never one file.
  imports[2].options = "--filter og=1";
  EXPECT_EQ(Files(GroupLoads(imports, {})).size(), 5u);
}

TEST(SplitTextRowTest, UndoesTheEscapesOfTabSeparatedText) {
  struct Case {
    std::string row;
    bool split;
    std::vector<std::string> fields;
    std::vector<bool> nulls;
  };
  const Case cases[] = {
      {"1\tab\t\\N\n", true, {"1", "ab", ""}, {false, false, true}},
      {"\t\t\n", true, {"", "", ""}, {false, false, false}},
      {"a\\tb\tc\\\\d\te\\nf\n", true, {"a\tb", "c\\d", "e\nf"}, {false, false, false}},
      // A text \N is no NULL.
      {"\\101\\x42\\r\t\\\\N\tx", true, {"AB\r", "\\N", "x"}, {false, false, false}},
      {"1\t2\n", false, {}, {}},
      {"1\t2\t3\t4\n", false, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> fields(3);
    std::vector<bool> nulls(3);
    std::vector<std::string> scratch;
    ASSERT_EQ(SplitTextRow(c.row, &fields, &nulls, &scratch), c.split) << c.row;
    if (!c.split) continue;
    EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.end()), c.fields) << c.row;
    EXPECT_EQ(nulls, c.nulls) << c.row;
  }
}

}  // namespace
}  // namespace varnel
