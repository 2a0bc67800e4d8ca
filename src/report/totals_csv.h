// The totals CSV: one row per calling number, most units first.
#ifndef VARNEL_REPORT_TOTALS_CSV_H_
#define VARNEL_REPORT_TOTALS_CSV_H_

#include <functional>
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

}  // namespace varnel

#endif  // VARNEL_REPORT_TOTALS_CSV_H_
