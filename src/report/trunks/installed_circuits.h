// The circuits installed on each trunk group, read from the CSV file that
// --circuits names.
#ifndef VARNEL_REPORT_TRUNKS_INSTALLED_CIRCUITS_H_
#define VARNEL_REPORT_TRUNKS_INSTALLED_CIRCUITS_H_

#include <cstdint>
#include <map>
#include <string_view>

#include "platform/status.h"
#include "report/trunks/trunk_group.h"

namespace varnel {

using InstalledCircuits = std::map<TrunkGroup, std::uint32_t>;

inline constexpr std::string_view kCircuitsHeader = "direction,group,circuits";

// Reads rows `direction,group,circuits` (og,318,24), one a line, CR LF or LF:
// the direction og or ic, the group 1 to 65535, the circuits a whole number
// of at least 1. A first line that is the header is skipped, and so are empty
// lines; a field may stand in double quotes. Any other line fails the whole
// text with BadInput, naming `name`, the line and what is wrong; so does a
// group listed twice.
Status ParseInstalledCircuits(std::string_view text, std::string_view name,
                              InstalledCircuits& circuits);

}  // namespace varnel

#endif  // VARNEL_REPORT_TRUNKS_INSTALLED_CIRCUITS_H_
