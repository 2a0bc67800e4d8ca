// Reads the texts of the flag options, as the command line gives them.
#include "report/flags/flag_options.h"

#include <cstdio>

#include "billing/field_decoders.h"

namespace varnel {
namespace {

// Two digits at `at`, or -1.
int TwoDigits(std::string_view text, std::size_t at) {
  const char high = text[at];
  const char low = text[at + 1];
  if (high < '0' || high > '9' || low < '0' || low > '9') return -1;
  return (high - '0') * 10 + (low - '0');
}

// Seconds of the day of "HH:MM", 24:00 included; -1 for any other text.
std::int32_t ClockOf(std::string_view text) {
  if (text.size() != 5 || text[2] != ':') return -1;
  const int hour = TwoDigits(text, 0);
  const int minute = TwoDigits(text, 3);
  if (hour < 0 || minute < 0 || minute > 59) return -1;
  if (hour > 24 || (hour == 24 && minute != 0)) return -1;
  return hour * 3600 + minute * 60;
}

std::string HourMinuteText(std::int32_t seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", seconds / 3600, seconds / 60 % 60);
  return text;
}

}  // namespace

std::optional<NightWindow> ParseNightWindow(std::string_view text) {
  if (text.size() != 11 || text[5] != '-') return std::nullopt;
  const std::int32_t start = ClockOf(text.substr(0, 5));
  const std::int32_t end = ClockOf(text.substr(6));
  // A night begins before the midnight that ends the day; 24:00 only ends one.
  if (start < 0 || end < 0 || start == 24 * 3600) return std::nullopt;
  // 00:00 and 24:00 are one moment of the clock: a window from one to the
  // other starts where it ends.
  if (start == end % (24 * 3600)) return std::nullopt;
  return NightWindow{start, end};
}

std::string NightWindowText(const NightWindow& window) {
  return HourMinuteText(window.start_s) + "-" + HourMinuteText(window.end_s);
}

std::optional<std::uint32_t> ParseFactorMilli(std::string_view text) {
  constexpr std::uint64_t kMostMilli = 1'000'000'000;
  std::uint64_t milli = 0;
  std::size_t at = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    milli = milli * 10 + static_cast<std::uint64_t>(text[at++] - '0');
    if (milli * 1000 > kMostMilli) return std::nullopt;
  }
  if (at == 0) return std::nullopt;
  milli *= 1000;
  if (at < text.size()) {
    if (text[at++] != '.' || at == text.size()) return std::nullopt;
    std::uint64_t scale = 100;
    for (; at < text.size(); ++at, scale /= 10) {
      if (scale == 0 || text[at] < '0' || text[at] > '9') return std::nullopt;
      milli += scale * static_cast<std::uint64_t>(text[at] - '0');
    }
  }
  if (milli == 0 || milli > kMostMilli) return std::nullopt;
  return static_cast<std::uint32_t>(milli);
}

std::string FactorText(std::uint32_t milli) {
  std::string text = std::to_string(milli / 1000);
  const std::uint32_t rest = milli % 1000;
  if (rest == 0) return text;
  char decimals[4];
  std::snprintf(decimals, sizeof decimals, "%03u", rest);
  std::string_view kept(decimals, 3);
  while (kept.back() == '0') kept.remove_suffix(1);
  return text + "." + std::string(kept);
}

bool IsNumberPrefix(std::string_view text) {
  if (text.empty() || text.size() > kMaxDigits) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'B' && c <= 'E'))) return false;
  }
  return true;
}

}  // namespace varnel
