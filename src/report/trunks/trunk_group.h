// A trunk group as the trunk figures name it: its direction and its id.
#ifndef VARNEL_REPORT_TRUNKS_TRUNK_GROUP_H_
#define VARNEL_REPORT_TRUNKS_TRUNK_GROUP_H_

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace varnel {

// The outgoing groups come first wherever groups are listed.
enum class TrunkDirection : std::uint8_t { kOutgoing, kIncoming };

struct TrunkGroup {
  TrunkDirection direction = TrunkDirection::kOutgoing;
  std::uint16_t id = 0;  // 1 to 65535

  // By direction, then by id.
  friend auto operator<=>(const TrunkGroup&, const TrunkGroup&) = default;
};

// "og" or "ic".
std::string_view DirectionName(TrunkDirection direction);
// The direction a name gives; none for any text but "og" and "ic".
std::optional<TrunkDirection> DirectionNamed(std::string_view name);

}  // namespace varnel

#endif  // VARNEL_REPORT_TRUNKS_TRUNK_GROUP_H_
