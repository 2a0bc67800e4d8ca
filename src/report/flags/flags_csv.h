// The findings as a CSV file, in RFC 4180 like the totals.
#ifndef VARNEL_REPORT_FLAGS_FLAGS_CSV_H_
#define VARNEL_REPORT_FLAGS_FLAGS_CSV_H_

#include <functional>
#include <span>
#include <string_view>

#include "report/flags/finding.h"
#include "report/flags/work_team.h"

namespace varnel {

inline constexpr std::string_view kFlagsHeader =
    "rule,calling_number,first_call,last_call,calls,duration_s,units,detail";

// The header and one row per finding, in the order given; call starts as
// "YYYY-MM-DD HH:MM:SS", every line ending in CR LF. The text is handed to
// `write` in pieces of some kilobytes, formatted by the team when one is
// given.
void WriteFlagsCsv(std::span<const Finding* const> findings,
                   const std::function<void(std::string_view)>& write, WorkTeam* team = nullptr);

// One exchange's findings, as a run of several judges them apart.
struct ExchangeFindings {
  std::string_view exchange;
  const FlagFindings* findings = nullptr;
};

// The same with `exchange` as the first column, each exchange's rows in the
// order given.
void WriteExchangeFlagsCsv(std::span<const ExchangeFindings> exchanges,
                           const std::function<void(std::string_view)>& write,
                           WorkTeam* team = nullptr);

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_FLAGS_CSV_H_
