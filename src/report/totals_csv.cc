#include "report/totals_csv.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace varnel {
namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 16;

}  // namespace

CsvPieces::CsvPieces(std::string_view header, const std::function<void(std::string_view)>& write)
    : write_(write) {
  piece_.reserve(kPieceSize + 256);
  piece_ += header;
  EndLine();
}

void CsvPieces::EndLine() {
  piece_ += "\r\n";
  if (piece_.size() >= kPieceSize) {
    write_(piece_);
    piece_.clear();
  }
}

void AppendCsvField(std::string_view field, std::string& out) {
  // One pass over the field, where find_first_of would search the four
  // characters for each of its own.
  if (std::none_of(field.begin(), field.end(),
                   [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; })) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void WriteTotalsCsv(const NumberTotals& calling,
                    const std::function<void(std::string_view)>& write) {
  CsvPieces csv(kTotalsHeader, write);
  std::string& line = csv.text();
  for (const NumberRow& row : calling.Ranked(std::numeric_limits<std::size_t>::max())) {
    if (row.text != nullptr) {
      AppendCsvField(*row.text, line);
    } else {
      // A packed number holds only digits and B to E: nothing to quote.
      AppendNumber(row.key, line);
    }
    for (const std::uint64_t figure : {row.totals.calls, row.totals.duration_s, row.totals.units}) {
      char digits[24];
      digits[0] = ',';
      const std::to_chars_result end = std::to_chars(digits + 1, digits + sizeof digits, figure);
      line.append(digits, end.ptr);
    }
    csv.EndLine();
  }
  csv.Finish();
}

}  // namespace varnel
