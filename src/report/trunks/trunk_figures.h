// The figures that size a run's trunk groups: the time-consistent busy hour,
// the peak of calls in progress and the circuits that Erlang B asks for.
#ifndef VARNEL_REPORT_TRUNKS_TRUNK_FIGURES_H_
#define VARNEL_REPORT_TRUNKS_TRUNK_FIGURES_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "report/call_time.h"
#include "report/trunks/installed_circuits.h"
#include "report/trunks/trunk_calls.h"
#include "report/trunks/trunk_group.h"

namespace varnel {

inline constexpr int kQuartersPerDay = 96;
// The candidates for the busy hour start on the quarter hours from 00:00 to
// 23:00: an hour across midnight is none.
inline constexpr int kBusyHourStarts = kQuartersPerDay - 3;

// The busiest groups, whose traffic per quarter hour the figures keep for the
// report's charts.
inline constexpr std::size_t kChartedTrunkGroups = 6;

// Call seconds per quarter hour of the day, summed over the days covered.
using QuarterSeconds = std::array<std::uint64_t, kQuartersPerDay>;

// What a group's installed circuits say of its busy hour.
struct InstalledFigures {
  std::uint32_t circuits = 0;
  double blocking = 0;   // Erlang B of the circuits and the busy-hour traffic
  double occupancy = 0;  // the traffic carried per circuit, 0 to 1
};

struct TrunkRow {
  TrunkGroup group;
  std::uint64_t calls = 0;
  std::uint64_t duration_s = 0;
  int busy_quarter = 0;             // where the busy hour starts: 0 is 00:00, 92 is 23:00
  std::uint64_t busy_seconds = 0;   // the call seconds in it over the days covered
  double busy_erlangs = 0;          // busy_seconds / 3600 / days
  std::uint64_t peak_calls = 0;     // the most calls in progress at one instant
  std::int64_t peak_at = 0;         // the first second they were, since 1970/01/01
  std::uint64_t circuits_1pct = 0;  // the fewest circuits for 1 % blocking
  std::optional<InstalledFigures> installed;

  // Whether the calls in progress reached the installed circuits, so that
  // calls were likely refused.
  bool ReachedInstalled() const { return installed && peak_calls >= installed->circuits; }
};

struct ChartedGroup {
  std::size_t row = 0;  // its place in TrunkFigures::rows
  QuarterSeconds quarter_seconds{};
};

struct TrunkFigures {
  CoveredDays days;
  std::vector<TrunkRow> rows;  // the outgoing groups first, each direction by id
  // The first kChartedTrunkGroups of BusiestFirst that carried traffic.
  std::vector<ChartedGroup> charted;
  // Groups the circuits list names that carried no call; they have no row.
  std::vector<TrunkGroup> listed_without_calls;
};

// Works out every group's row from the calls that the threads gathered, the
// groups side by side on the processors. Call seconds count only on the days
// covered.
TrunkFigures MakeTrunkFigures(std::span<TrunkCalls* const> parts, CoveredDays days,
                              const InstalledCircuits& installed);

// The rows of most busy-hour traffic first; of the same, in their order.
std::vector<const TrunkRow*> BusiestFirst(const std::vector<TrunkRow>& rows);

// `seconds` / 3600 / `days` with 3 decimals, rounded half up from the exact
// quotient.
std::string ErlangsText(std::uint64_t seconds, std::uint32_t days);
// "HH:MM" of a quarter hour of the day.
std::string QuarterText(int quarter);

}  // namespace varnel

#endif  // VARNEL_REPORT_TRUNKS_TRUNK_FIGURES_H_
