// Finds a called number's longest listed prefix, one binary search for each
// length the list holds.
#include "report/flags/prefix_set.h"

#include <algorithm>

namespace varnel {

// Keeps the prefixes sorted and without duplicates, beside their distinct lengths. A lookup tries
// the lengths from the longest down, so its first match is the longest, and returns an index into
// the sorted list, not the caller's.
PrefixSet::PrefixSet(std::span<const std::string> prefixes)
    : prefixes_(prefixes.begin(), prefixes.end()) {
  std::sort(prefixes_.begin(), prefixes_.end());
  prefixes_.erase(std::unique(prefixes_.begin(), prefixes_.end()), prefixes_.end());
  for (const std::string& prefix : prefixes_) lengths_.push_back(prefix.size());
  std::sort(lengths_.begin(), lengths_.end(), std::greater<>());
  lengths_.erase(std::unique(lengths_.begin(), lengths_.end()), lengths_.end());
}

std::optional<std::uint32_t> PrefixSet::LongestIn(std::string_view number) const {
  // With "44" and "4420" listed, "44207" is tried as "4420" first and gives index 1.
  for (const std::size_t length : lengths_) {
    if (length > number.size()) continue;
    const std::string_view head = number.substr(0, length);
    const auto found = std::lower_bound(prefixes_.begin(), prefixes_.end(), head);
    if (found != prefixes_.end() && *found == head) {
      return static_cast<std::uint32_t>(found - prefixes_.begin());
    }
  }
  return std::nullopt;
}

}  // namespace varnel
