// The HTML traffic report of a run, one page made from its figures.
#ifndef VARNEL_REPORT_HTML_REPORT_H_
#define VARNEL_REPORT_HTML_REPORT_H_

#include <string>

#include "report/report_figures.h"

namespace varnel {

// The report as one HTML page in UTF-8 that needs nothing else: its style is
// in the page, its charts are inline SVG and it has no script, so it opens
// from a file with no network, and prints.
std::string RenderReport(const ReportFigures& figures);

}  // namespace varnel

#endif  // VARNEL_REPORT_HTML_REPORT_H_
