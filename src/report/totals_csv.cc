#include "report/totals_csv.h"

#include <charconv>
#include <limits>

#include "output/csv_cell.h"

namespace varnel {
namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 16;

}  // namespace

void WriteTotalsCsv(const NumberTotals& calling,
                    const std::function<void(std::string_view)>& write) {
  std::string piece;
  piece.reserve(kPieceSize + 256);
  piece += kTotalsHeader;
  piece += "\r\n";
  for (const NumberRow& row : calling.Ranked(std::numeric_limits<std::size_t>::max())) {
    if (row.text != nullptr) {
      AppendCsvCell(*row.text, piece);
    } else {
      // A packed number holds only digits and B to E: nothing to quote.
      AppendNumber(row.key, piece);
    }
    for (const std::uint64_t figure : {row.totals.calls, row.totals.duration_s, row.totals.units}) {
      char digits[24];
      digits[0] = ',';
      const std::to_chars_result end = std::to_chars(digits + 1, digits + sizeof digits, figure);
      piece.append(digits, end.ptr);
    }
    piece += "\r\n";
    if (piece.size() >= kPieceSize) {
      write(piece);
      piece.clear();
    }
  }
  write(piece);
}

}  // namespace varnel
