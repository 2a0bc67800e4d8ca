// The totals CSV: one row per calling number, most units first.
#include "report/totals_csv.h"

#include <charconv>
#include <limits>

#include "output/csv_cell.h"

namespace varnel {
namespace {

// The rows of `calling`, each opening with `lead` (the exchange's cell and
// its comma, or nothing).
void AppendRows(const NumberTotals& calling, std::string_view lead, CsvPieces& csv) {
  std::string& line = csv.text();
  for (const NumberRow& row : calling.Ranked(std::numeric_limits<std::size_t>::max())) {
    line += lead;
    if (row.text != nullptr) {
      AppendCsvCell(*row.text, line);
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
}

}  // namespace

void WriteTotalsCsv(const NumberTotals& calling,
                    const std::function<void(std::string_view)>& write) {
  CsvPieces csv(kTotalsHeader, write);
  AppendRows(calling, {}, csv);
  csv.Finish();
}

void WriteExchangeTotalsCsv(std::span<const ExchangeNumbers> exchanges,
                            const std::function<void(std::string_view)>& write) {
  CsvPieces csv("exchange," + std::string(kTotalsHeader), write);
  for (const ExchangeNumbers& exchange : exchanges) {
    std::string lead;
    AppendCsvCell(exchange.exchange, lead);
    lead += ',';
    AppendRows(*exchange.calling, lead, csv);
  }
  csv.Finish();
}

}  // namespace varnel
