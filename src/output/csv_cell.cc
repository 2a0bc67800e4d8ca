// CSV cells quoted as RFC 4180 has it and kept from being read as formulas.
#include "output/csv_cell.h"

namespace varnel {
namespace {

// What a spreadsheet takes for the start of a formula, after the advice of
// OWASP on CSV injection.
bool StartsLikeAFormula(std::string_view cell) {
  return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
}

}  // namespace

void AppendCsvCell(std::string_view cell, std::string& out) {
  const bool quoted = cell.find_first_of(",\"\r\n") != std::string_view::npos;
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

}  // namespace varnel
