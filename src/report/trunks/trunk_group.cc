// The names of the two directions of trunk groups.
#include "report/trunks/trunk_group.h"

namespace varnel {

std::string_view DirectionName(TrunkDirection direction) {
  return direction == TrunkDirection::kOutgoing ? "og" : "ic";
}

std::optional<TrunkDirection> DirectionNamed(std::string_view name) {
  if (name == "og") return TrunkDirection::kOutgoing;
  if (name == "ic") return TrunkDirection::kIncoming;
  return std::nullopt;
}

}  // namespace varnel
