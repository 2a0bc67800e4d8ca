// A finding of unusual traffic: which rule a calling number tripped, with
// the calls that tripped it, and the orders the outputs list findings in.
#ifndef VARNEL_REPORT_FLAGS_FINDING_H_
#define VARNEL_REPORT_FLAGS_FINDING_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// In the order of their names, which is the order rules sort by.
enum class FlagRule : std::uint8_t {
  kAboveBaseline,
  kBurst,
  kHotDestination,
  kLongCall,
  kNightInternational,
  kOverlap,
};
inline constexpr std::size_t kFlagRuleCount = 6;
inline constexpr std::array<FlagRule, kFlagRuleCount> kFlagRules = {
    FlagRule::kAboveBaseline,      FlagRule::kBurst,
    FlagRule::kHotDestination,     FlagRule::kLongCall,
    FlagRule::kNightInternational, FlagRule::kOverlap};

std::string_view RuleName(FlagRule rule);

struct Finding {
  FlagRule rule = FlagRule::kAboveBaseline;
  std::string calling_number;  // as the lines show it
  // Starts of the first and last of the finding's calls, in seconds since
  // 1970/01/01 00:00:00.
  std::int64_t first_call = 0;
  std::int64_t last_call = 0;
  // Sums over the finding's calls.
  std::uint64_t calls = 0;
  std::uint64_t duration_s = 0;
  std::uint64_t units = 0;
  std::string detail;  // the figure that tripped the rule
  // What the finding is about, that no later finding of the rule and number
  // shares: its day (or night) as the first second of the range its first
  // call lies in, or its call; and the end of that range.
  std::int64_t period_start = 0;
  std::int64_t period_end = 0;
  // The run's last input that holds one of the finding's calls.
  std::uint32_t file_index = 0;

  friend bool operator==(const Finding&, const Finding&) = default;
};

// By first_call, then rule, then calling number, then the rest: the order of
// the CSV and the table.
bool ListsBefore(const Finding& a, const Finding& b);
// Most units first, then as ListsBefore: the order of the report.
bool RanksBefore(const Finding& a, const Finding& b);

// What the rules found in a run. Moves keep the findings where they are, so
// that the pointers to them hold; a copy would not.
struct FlagFindings {
  FlagFindings() = default;
  FlagFindings(FlagFindings&&) = default;
  FlagFindings& operator=(FlagFindings&&) = default;
  FlagFindings(const FlagFindings&) = delete;
  FlagFindings& operator=(const FlagFindings&) = delete;

  // Every finding by ListsBefore; they lie in `kept`.
  std::vector<const Finding*> findings;
  std::vector<std::vector<Finding>> kept;
  bool hot_destination_ran = false;

  std::array<std::uint64_t, kFlagRuleCount> CountsByRule() const;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_FINDING_H_
