// The totals CSV: one row per calling number, most units first; per exchange
// for a run of several.
#ifndef VARNEL_REPORT_TOTALS_CSV_H_
#define VARNEL_REPORT_TOTALS_CSV_H_

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "report/number_totals.h"

namespace varnel {

inline constexpr std::string_view kTotalsHeader = "calling_number,calls,duration_s,units";

// The header and one row per calling number, most units first, then the
// number in byte order; every line ends in CR LF. The text is handed to
// `write` in pieces of some kilobytes.
void WriteTotalsCsv(const NumberTotals& calling,
                    const std::function<void(std::string_view)>& write);

// One exchange's calling numbers, as a run of several counts them apart.
struct ExchangeNumbers {
  std::string_view exchange;
  const NumberTotals* calling = nullptr;
};

// The same with `exchange` as the first column: each exchange's rows in the
// order given, so that a number two exchanges share has a row in each.
void WriteExchangeTotalsCsv(std::span<const ExchangeNumbers> exchanges,
                            const std::function<void(std::string_view)>& write);

}  // namespace varnel

#endif  // VARNEL_REPORT_TOTALS_CSV_H_
