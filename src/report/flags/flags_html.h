// The report's "Flags" section: the counts per rule and every finding.
#ifndef VARNEL_REPORT_FLAGS_FLAGS_HTML_H_
#define VARNEL_REPORT_FLAGS_FLAGS_HTML_H_

#include <string>
#include <string_view>

#include "report/flags/finding.h"

namespace varnel {

// The section as HTML for the report's page, its findings most units first;
// "no unusual traffic" when there are none. Its heading names `exchange`
// when it is given.
std::string RenderFlagsSection(const FlagFindings& found, std::string_view exchange = {});

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_FLAGS_HTML_H_
