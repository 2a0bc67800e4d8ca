// The circuits installed on each trunk group, read from the CSV file that
// --circuits names.
#ifndef VARNEL_REPORT_TRUNKS_INSTALLED_CIRCUITS_H_
#define VARNEL_REPORT_TRUNKS_INSTALLED_CIRCUITS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "report/trunks/trunk_group.h"

namespace varnel {

using InstalledCircuits = std::map<TrunkGroup, std::uint32_t>;

inline constexpr std::string_view kCircuitsHeader = "direction,group,circuits";
inline constexpr std::string_view kExchangeCircuitsHeader = "exchange,direction,group,circuits";

// The circuits a list gives, for every exchange alike or per exchange.
struct CircuitsList {
  // Whether the rows name their exchange; when they do not, they hold for
  // every exchange.
  bool by_exchange = false;
  // By exchange; the one entry "" of a list whose rows name none.
  std::map<std::string, InstalledCircuits, std::less<>> circuits;

  // The circuits of the groups of `exchange`: what the rows naming it give,
  // or every row of a list that names no exchange.
  const InstalledCircuits& For(std::string_view exchange) const;
  bool empty() const { return circuits.empty(); }
};

// Reads rows `direction,group,circuits` (og,318,24), one a line, CR LF or LF:
// the direction og or ic, the group 1 to 65535, the circuits a whole number
// of at least 1. A list that opens with the header kExchangeCircuitsHeader
// has the exchange's name first in every row (north,og,318,24). A first line
// that is the header is skipped, and so are empty lines; a field may stand in
// double quotes. Any other line fails the whole text with BadInput, naming
// `name`, the line and what is wrong; so does a group listed twice for one
// exchange.
Status ParseInstalledCircuits(std::string_view text, std::string_view name, CircuitsList& circuits);

}  // namespace varnel

#endif  // VARNEL_REPORT_TRUNKS_INSTALLED_CIRCUITS_H_
