// The trunks file: one CSV row of figures per trunk group; per exchange for a
// run of several.
#ifndef VARNEL_REPORT_TRUNKS_TRUNKS_CSV_H_
#define VARNEL_REPORT_TRUNKS_TRUNKS_CSV_H_

#include <functional>
#include <span>
#include <string_view>

#include "report/trunks/trunk_figures.h"

namespace varnel {

inline constexpr std::string_view kTrunksHeader =
    "direction,group,calls,duration_s,busy_hour,busy_hour_erlangs,peak_calls,peak_at,"
    "circuits_1pct,circuits,blocking_pct,occupancy_pct";

// The header and a row per group in the order of the figures, every line
// ending in CR LF; the last three fields are empty for a group with no
// installed circuits, and peak_at for one whose calls all took no time.
// The text is handed to `write` in pieces of some kilobytes.
void WriteTrunksCsv(const TrunkFigures& figures,
                    const std::function<void(std::string_view)>& write);

// One exchange's trunk figures, as a run of several works them out apart.
struct ExchangeTrunks {
  std::string_view exchange;
  const TrunkFigures* figures = nullptr;
};

// The same with `exchange` as the first column, each exchange's rows in the
// order given.
void WriteExchangeTrunksCsv(std::span<const ExchangeTrunks> exchanges,
                            const std::function<void(std::string_view)>& write);

}  // namespace varnel

#endif  // VARNEL_REPORT_TRUNKS_TRUNKS_CSV_H_
