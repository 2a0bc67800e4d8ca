// Writes the trunk figures as CSV: only numbers, times and the two direction
// names, none of which needs quoting, and the exchange's name, which may.
#include "report/trunks/trunks_csv.h"

#include <string>

#include "output/csv_cell.h"
#include "report/call_time.h"
#include "report/html_text.h"

namespace varnel {
namespace {

// Appends the twelve fields of kTrunksHeader without a line end, so that a caller can put a column
// before them and ends the line itself.
void AppendRow(const TrunkRow& row, CoveredDays days, std::string& out) {
  out += DirectionName(row.group.direction);
  // The id is widened to the type of the counts so that one list holds all three.
  for (const std::uint64_t count : {std::uint64_t{row.group.id}, row.calls, row.duration_s}) {
    out += ',';
    out += std::to_string(count);
  }
  out += ',' + QuarterText(row.busy_quarter);
  out += ',' + ErlangsText(row.busy_seconds, days.count);
  // The comma after the peak is written whatever follows, so a group without a peak keeps an empty
  // peak_at field.
  out += ',' + std::to_string(row.peak_calls) + ',';
  if (row.peak_calls > 0) AppendStamp(row.peak_at, out);
  out += ',' + std::to_string(row.circuits_1pct) + ',';
  if (row.installed) {
    out += std::to_string(row.installed->circuits);
    out += ',' + Fixed(100 * row.installed->blocking, 2);
    out += ',' + Fixed(100 * row.installed->occupancy, 1);
  } else {
    // The comma before the circuits is already there; two more make the three empty fields.
    out += ",,";
  }
}

}  // namespace

void WriteTrunksCsv(const TrunkFigures& figures,
                    const std::function<void(std::string_view)>& write) {
  CsvPieces csv(kTrunksHeader, write);
  for (const TrunkRow& row : figures.rows) {
    AppendRow(row, figures.days, csv.text());
    csv.EndLine();
  }
  csv.Finish();
}

void WriteExchangeTrunksCsv(std::span<const ExchangeTrunks> exchanges,
                            const std::function<void(std::string_view)>& write) {
  CsvPieces csv("exchange," + std::string(kTrunksHeader), write);
  for (const ExchangeTrunks& exchange : exchanges) {
    // The figures pointer is followed unchecked, so each entry must have it set.
    for (const TrunkRow& row : exchange.figures->rows) {
      AppendCsvCell(exchange.exchange, csv.text());
      csv.text() += ',';
      // Erlangs are averaged over this exchange's own days covered.
      AppendRow(row, exchange.figures->days, csv.text());
      csv.EndLine();
    }
  }
  csv.Finish();
}

}  // namespace varnel
