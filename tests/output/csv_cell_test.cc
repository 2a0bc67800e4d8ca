// Tests of the CSV cell: quotes where RFC 4180 needs them, and no cell that a
// spreadsheet would run as a formula.
#include "output/csv_cell.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace varnel {
namespace {

TEST(CsvCellTest, QuotesOnlyWhereNeeded) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"9841234560", "9841234560"},
      {" 12 ", " 12 "},
      {"4,5", "\"4,5\""},
      {"4\"5", "\"4\"\"5\""},
      {"4\r\n5", "\"4\r\n5\""},
      {"\"", "\"\"\"\""},
      {"12=3", "12=3"},
      {"9-1", "9-1"},
  };
  for (const auto& [cell, written] : cases) {
    std::string out;
    AppendCsvCell(cell, out);
    EXPECT_EQ(out, written) << cell;
  }
}

TEST(CsvCellTest, ACellThatBeginsLikeAFormulaIsWrittenAsText) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"=1+2", "'=1+2"},     {"+4565", "'+4565"},
      {"-1", "'-1"},         {"@SUM(A1)", "'@SUM(A1)"},
      {"\t9841", "'\t9841"}, {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"=1,2", "\"'=1,2\""}, {"\r\n", "\"'\r\n\""},
      {"'=1", "'=1"},
  };
  for (const auto& [cell, written] : cases) {
    std::string out = "a,";
    AppendCsvCell(cell, out);
    EXPECT_EQ(out, "a," + std::string(written)) << cell;
  }
}

}  // namespace
}  // namespace varnel
