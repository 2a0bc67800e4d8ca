// The settings of the rules that flag unusual traffic, with their defaults,
// and the readers of the texts an operator gives them in.
#ifndef VARNEL_REPORT_FLAGS_FLAG_OPTIONS_H_
#define VARNEL_REPORT_FLAGS_FLAG_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// The hours of the night as seconds of the day: [start_s, end_s), across
// midnight when the end comes before the start. end_s may be 86400, the
// midnight that ends a day.
struct NightWindow {
  std::int32_t start_s = 0;
  std::int32_t end_s = 6 * 3600;

  bool CrossesMidnight() const { return end_s < start_s; }
};

// Days of a line's history that above_baseline looks back on, and how many of
// them must hold calls before the rule applies.
inline constexpr std::int32_t kBaselineDays = 28;
inline constexpr std::int32_t kBaselineMinDays = 7;

struct FlagOptions {
  NightWindow night;
  std::string international_prefix = "00";
  // Without the list hot_destination does not run; an empty list runs it and
  // finds nothing.
  std::optional<std::vector<std::string>> hot_prefixes;
  // The factor in thousandths, so that "the factor met exactly" is exact.
  std::uint32_t baseline_factor_milli = 5000;
  std::uint64_t baseline_min_units = 100;
  std::uint32_t burst_calls = 7;
  std::uint32_t burst_minutes = 15;
  std::uint32_t long_call_s = 10800;
  // Calling numbers exempt from overlap and burst, as the lines show them.
  std::vector<std::string> exempt;
};

// "HH:MM-HH:MM", hours 00 to 23 and minutes 00 to 59, the end also 24:00;
// nothing for any other text, and for a window whose start is its end.
std::optional<NightWindow> ParseNightWindow(std::string_view text);
// "HH:MM-HH:MM" of a window.
std::string NightWindowText(const NightWindow& window);

// A factor above 0 of at most three decimals ("5", "2.5", "1.125") in
// thousandths, up to a million; nothing for any other text.
std::optional<std::uint32_t> ParseFactorMilli(std::string_view text);
// "5", "2.5", "1.125".
std::string FactorText(std::uint32_t milli);

// A prefix of a called number: 1 to 20 of the characters a called number
// decodes to, the digits and B to E.
bool IsNumberPrefix(std::string_view text);

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_FLAG_OPTIONS_H_
