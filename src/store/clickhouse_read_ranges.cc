// The ranges of a shared read, cut where the rows before them reach their
// share, and spelled as conditions on exchange and call_date.
#include "store/clickhouse_read_ranges.h"

#include <algorithm>
#include <tuple>

#include "store/clickhouse_session.h"

namespace varnel {
namespace {

// More ranges than requests even out days of unlike sizes.
constexpr std::size_t kRangesPerRequest = 8;

bool Before(const DayRows& a, const DayRows& b) {
  // std::string compares as unsigned bytes, as the server does.
  return std::tie(a.exchange, a.call_date) < std::tie(b.exchange, b.call_date);
}

bool SameDay(const DayRows& a, const DayRows& b) {
  return a.exchange == b.exchange && a.call_date == b.call_date;
}

// The condition that a call lies at or after `day` (`after`), or before it.
std::string Bound(const DayRows& day, bool after) {
  const std::string exchange = QuotedText(day.exchange);
  return std::string("(exchange ") + (after ? ">" : "<") + " " + exchange +
         " OR exchange = " + exchange + " AND call_date " + (after ? ">=" : "<") + " " +
         QuotedText(day.call_date) + ")";
}

// The calls from `low` up to, not with, `high`; a null end is open.
std::string Range(const DayRows* low, const DayRows* high) {
  if (low && high && low->exchange == high->exchange) {
    return "exchange = " + QuotedText(low->exchange) +
           " AND call_date >= " + QuotedText(low->call_date) + " AND call_date < " +
           QuotedText(high->call_date);
  }
  if (low && high) return Bound(*low, true) + " AND " + Bound(*high, false);
  if (low) return Bound(*low, true);
  if (high) return Bound(*high, false);
  return "1";
}

}  // namespace

std::vector<std::string> ReadRangeConditions(std::vector<DayRows> days, std::size_t requests) {
  std::sort(days.begin(), days.end(), Before);
  days.erase(std::unique(days.begin(), days.end(), SameDay), days.end());
  std::uint64_t total = 0;
  for (const DayRows& day : days) total += day.rows;
  const std::size_t ranges =
      std::min(days.size(), std::max<std::size_t>(requests, 1) * kRangesPerRequest);
  // The days each range starts with, after the first, which starts open.
  std::vector<const DayRows*> starts;
  std::uint64_t before = 0;
  for (const DayRows& day : days) {
    if (before > 0 && starts.size() + 1 < ranges &&
        before * ranges >= total * (starts.size() + 1)) {
      starts.push_back(&day);
    }
    before += day.rows;
  }
  const std::size_t used = std::min(std::max<std::size_t>(requests, 1), starts.size() + 1);
  std::vector<std::string> conditions(used);
  for (std::size_t r = 0; r <= starts.size(); ++r) {
    const DayRows* low = r > 0 ? starts[r - 1] : nullptr;
    const DayRows* high = r < starts.size() ? starts[r] : nullptr;
    std::string& condition = conditions[r % used];
    if (!condition.empty()) condition += " OR ";
    condition += '(';
    condition += Range(low, high);
    condition += ')';
  }
  return conditions;
}

}  // namespace varnel
