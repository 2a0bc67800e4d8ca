// One cell of a CSV line, as every CSV file of the program writes it.
#ifndef VARNEL_OUTPUT_CSV_CELL_H_
#define VARNEL_OUTPUT_CSV_CELL_H_

#include <string>
#include <string_view>

namespace varnel {

// Appends `cell` to `out` as RFC 4180 has it: in double quotes, its quotes
// doubled, only when it holds a comma, a quote, a carriage return or a line
// feed. A cell that begins with "=", "+", "-", "@", a tab or a carriage
// return gets a "'" in front, so that a spreadsheet shows it as text rather
// than running it as a formula.
void AppendCsvCell(std::string_view cell, std::string& out);

}  // namespace varnel

#endif  // VARNEL_OUTPUT_CSV_CELL_H_
