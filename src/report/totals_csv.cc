#include "report/totals_csv.h"

#include <limits>

namespace varnel {
namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 16;

}  // namespace

void AppendCsvField(std::string_view field, std::string& out) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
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
  std::string piece;
  piece.reserve(kPieceSize + 256);
  piece += kTotalsHeader;
  piece += "\r\n";
  for (const NumberRow& row : calling.Ranked(std::numeric_limits<std::size_t>::max())) {
    AppendCsvField(row.Number(), piece);
    for (const std::uint64_t figure : {row.totals.calls, row.totals.duration_s, row.totals.units}) {
      piece += ',';
      piece += std::to_string(figure);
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
