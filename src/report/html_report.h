// The HTML traffic report of a run, one page made from its figures.
#ifndef VARNEL_REPORT_HTML_REPORT_H_
#define VARNEL_REPORT_HTML_REPORT_H_

#include <span>
#include <string>
#include <string_view>

#include "report/report_figures.h"

namespace varnel {

// The report as one HTML page in UTF-8 that needs nothing else: its style is
// in the page, its charts are inline SVG and it has no script, so it opens
// from a file with no network, and prints.
std::string RenderReport(const ReportFigures& figures);

// One exchange's figures, as a report of several shows them.
struct ExchangeFigures {
  std::string_view exchange;
  const ReportFigures* figures = nullptr;
};

// The page of a run of several exchanges, at least one: the files of the
// run, the exchanges' headline figures side by side, then each exchange's
// flags and sections, their headings naming it.
std::string RenderReport(std::span<const ExchangeFigures> exchanges);

}  // namespace varnel

#endif  // VARNEL_REPORT_HTML_REPORT_H_
