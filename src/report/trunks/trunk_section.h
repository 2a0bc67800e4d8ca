// The report's part on sizing the trunk groups: the busy hour, the peak and
// the circuits of each group, with charts of the busiest.
#ifndef VARNEL_REPORT_TRUNKS_TRUNK_SECTION_H_
#define VARNEL_REPORT_TRUNKS_TRUNK_SECTION_H_

#include <string>
#include <string_view>

#include "report/trunks/trunk_figures.h"

namespace varnel {

// The rules of the page's style that the part adds.
inline constexpr std::string_view kTrunkFiguresStyle =
    R"(p.warning { margin: 6px 0; padding: 6px 10px; border-left: 4px solid var(--mark); background: #fbe9df; }
.wide { overflow-x: auto; }
table.trunks td { white-space: nowrap; }
)";

// Appends the part as HTML for the report's trunk group section: what the
// figures mean, the warnings of the circuits list, a chart of the mean
// traffic per quarter hour for each of the busiest groups and their table.
void AppendTrunkFigures(const TrunkFigures& figures, std::string& out);

}  // namespace varnel

#endif  // VARNEL_REPORT_TRUNKS_TRUNK_SECTION_H_
