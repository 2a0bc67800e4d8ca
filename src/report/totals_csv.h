#ifndef VARNEL_REPORT_TOTALS_CSV_H_
#define VARNEL_REPORT_TOTALS_CSV_H_

#include <functional>
#include <string>
#include <string_view>

#include "report/number_totals.h"

namespace varnel {

inline constexpr std::string_view kTotalsHeader = "calling_number,calls,duration_s,units";

// Hands CSV text to `write` in pieces of some kilobytes: the header first,
// then each line once it is ended, every line ending in CR LF.
class CsvPieces {
 public:
  CsvPieces(std::string_view header, const std::function<void(std::string_view)>& write);
  // The text the fields of the line under way are appended to.
  std::string& text() { return piece_; }
  void EndLine();
  // Hands on what is left.
  void Finish() { write_(piece_); }

 private:
  const std::function<void(std::string_view)>& write_;
  std::string piece_;
};

// One field of a CSV line: in double quotes, its quotes doubled, only when it
// holds a comma, a quote, a carriage return or a line feed.
void AppendCsvField(std::string_view field, std::string& out);

// The header and one row per calling number, most units first, then the
// number in byte order; every line ends in CR LF. The text is handed to
// `write` in pieces of some kilobytes.
void WriteTotalsCsv(const NumberTotals& calling,
                    const std::function<void(std::string_view)>& write);

}  // namespace varnel

#endif  // VARNEL_REPORT_TOTALS_CSV_H_
