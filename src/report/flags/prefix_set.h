// A list of called-number prefixes, asked which of them a number begins with.
#ifndef VARNEL_REPORT_FLAGS_PREFIX_SET_H_
#define VARNEL_REPORT_FLAGS_PREFIX_SET_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

class PrefixSet {
 public:
  PrefixSet() = default;
  explicit PrefixSet(std::span<const std::string> prefixes);

  // The index in prefixes() of the longest prefix `number` begins with.
  std::optional<std::uint32_t> LongestIn(std::string_view number) const;
  // Sorted, each once.
  const std::vector<std::string>& prefixes() const { return prefixes_; }
  bool empty() const { return prefixes_.empty(); }

 private:
  std::vector<std::string> prefixes_;
  std::vector<std::size_t> lengths_;  // of the prefixes, each once, longest first
};

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_PREFIX_SET_H_
