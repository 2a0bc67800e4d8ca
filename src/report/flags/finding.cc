// The names of the rules and the orders of their findings.
#include "report/flags/finding.h"

#include <tuple>

namespace varnel {

std::string_view RuleName(FlagRule rule) {
  switch (rule) {
    case FlagRule::kAboveBaseline:
      return "above_baseline";
    case FlagRule::kBurst:
      return "burst";
    case FlagRule::kHotDestination:
      return "hot_destination";
    case FlagRule::kLongCall:
      return "long_call";
    case FlagRule::kNightInternational:
      return "night_international";
    case FlagRule::kOverlap:
      return "overlap";
  }
  // Reached only by a value that is none of the enumerators; without a default label the compiler
  // can warn of a rule left out above.
  return "";
}

bool ListsBefore(const Finding& a, const Finding& b) {
  // The ties hold references, so no string is copied. Findings that differ only in their period or
  // file_index rank as equal here.
  return std::tie(a.first_call, a.rule, a.calling_number, a.last_call, a.calls, a.duration_s,
                  a.units, a.detail) < std::tie(b.first_call, b.rule, b.calling_number, b.last_call,
                                                b.calls, b.duration_s, b.units, b.detail);
}

bool RanksBefore(const Finding& a, const Finding& b) {
  // Equal units must fall through to the full order, so that ties list the same way whatever order
  // they came in.
  if (a.units != b.units) return a.units > b.units;
  return ListsBefore(a, b);
}

std::array<std::uint64_t, kFlagRuleCount> FlagFindings::CountsByRule() const {
  std::array<std::uint64_t, kFlagRuleCount> counts{};
  // The rule's value is the index, so each enumerator must stay below kFlagRuleCount; a rule
  // without findings keeps its 0.
  for (const Finding* finding : findings) ++counts[static_cast<std::size_t>(finding->rule)];
  return counts;
}

}  // namespace varnel
