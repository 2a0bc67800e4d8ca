// CSV cells quoted as RFC 4180 has it and kept from being read as formulas,
// and the pieces a CSV file is written in.
#include "output/csv_cell.h"

#include <algorithm>

namespace varnel {
namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 16;

// What a spreadsheet takes for the start of a formula, after the advice of
// OWASP on CSV injection.
bool StartsLikeAFormula(std::string_view cell) {
  return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
}

}  // namespace

void AppendCsvCell(std::string_view cell, std::string& out) {
  // One pass over the cell, where find_first_of would search the four
  // characters for each of its own: a file of many rows asks it of each.
  const bool quoted = std::any_of(cell.begin(), cell.end(), [](char c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
  });
  if (quoted) out += '"';
  if (StartsLikeAFormula(cell)) out += '\'';
  if (!quoted) {
    out += cell;
    return;
  }
  for (const char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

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

}  // namespace varnel
