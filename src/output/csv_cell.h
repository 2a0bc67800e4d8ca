// The CSV files of the program: their cells, and their text handed to a
// writer in pieces.
#ifndef VARNEL_OUTPUT_CSV_CELL_H_
#define VARNEL_OUTPUT_CSV_CELL_H_

#include <functional>
#include <string>
#include <string_view>

namespace varnel {

// Appends `cell` to `out` as RFC 4180 has it: in double quotes, its quotes
// doubled, only when it holds a comma, a quote, a carriage return or a line
// feed. A cell that begins with "=", "+", "-", "@", a tab or a carriage
// return gets a "'" in front, so that a spreadsheet shows it as text rather
// than running it as a formula.
void AppendCsvCell(std::string_view cell, std::string& out);

// Hands CSV text to `write` in pieces of some kilobytes: the header first,
// then each line once it is ended, every line ending in CR LF.
class CsvPieces {
 public:
  CsvPieces(std::string_view header, const std::function<void(std::string_view)>& write);
  // The text the cells of the line under way are appended to.
  std::string& text() { return piece_; }
  void EndLine();
  // Hands on what is left.
  void Finish() { write_(piece_); }

 private:
  const std::function<void(std::string_view)>& write_;
  std::string piece_;
};

}  // namespace varnel

#endif  // VARNEL_OUTPUT_CSV_CELL_H_
