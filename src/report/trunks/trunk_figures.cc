// Works out each trunk group's row from its calls: their starts and ends as
// one sorted list of events give, in one sweep, the peak and the call
// seconds of each quarter hour of the days covered, and these the busy hour.
#include "report/trunks/trunk_figures.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>

#include "output/call_moment.h"
#include "platform/processors.h"
#include "report/parallel_parts.h"
#include "report/trunks/erlang_b.h"
#include "report/trunks/radix_sort.h"

namespace varnel {
namespace {

constexpr std::uint64_t kSecondsPerQuarter = 15 * 60;
constexpr double kGradeOfService = 0.01;

// Where the days covered begin and end, in seconds from kEarliestStart.
struct Window {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

Window WindowOf(CoveredDays days) {
  const auto first = static_cast<std::uint64_t>(std::int64_t{days.first} * kSecondsPerDay -
                                                TrunkCalls::kEarliestStart);
  return {first, first + std::uint64_t{days.count} * kSecondsPerDay};
}

// Adds up the call seconds of each quarter hour inside the window from the
// stretches between events, in their order: nearly every stretch lies in
// the quarter of the one before.
class QuarterCounter {
 public:
  QuarterCounter(Window window, QuarterSeconds& quarters) : window_(window), quarters_(quarters) {}

  // `calls` in progress from `from` to `to`.
  void Add(std::uint64_t from, std::uint64_t to, std::uint64_t calls) {
    if (from >= begin_ && to <= end_) {
      *seconds_ += calls * (to - from);
      return;
    }
    from = std::max(from, window_.from);
    to = std::min(to, window_.to);
    while (from < to) {
      // kEarliestStart is a midnight: its quarters count each day's from 0.
      const std::uint64_t quarter = from / kSecondsPerQuarter;
      begin_ = std::max(quarter * kSecondsPerQuarter, window_.from);
      end_ = std::min(begin_ + kSecondsPerQuarter, window_.to);
      seconds_ = &quarters_[quarter % kQuartersPerDay];
      const std::uint64_t next = std::min(to, end_);
      *seconds_ += calls * (next - from);
      from = next;
    }
  }

 private:
  const Window window_;
  QuarterSeconds& quarters_;
  // The quarter of the last stretch, inside the window; none at first.
  std::uint64_t begin_ = 1;
  std::uint64_t end_ = 0;
  std::uint64_t* seconds_ = nullptr;
};

// The first of the candidate hours with the most call seconds.
void FindBusyHour(const QuarterSeconds& quarters, TrunkRow& row) {
  for (int start = 0; start < kBusyHourStarts; ++start) {
    std::uint64_t seconds = 0;
    for (int q = start; q < start + 4; ++q) seconds += quarters[q];
    if (seconds > row.busy_seconds) {
      row.busy_seconds = seconds;
      row.busy_quarter = start;
    }
  }
}

// Walks the sorted events once: the calls in progress between two events
// give the peak and, times the seconds between them, the call seconds of
// the quarters. No branch on the kind of event, which follows no pattern a
// processor could guess; a new peak comes seldom.
template <typename Event>
void Sweep(std::span<const Event> events, std::uint64_t base, Window window,
           QuarterSeconds& quarters, TrunkRow& row) {
  QuarterCounter seconds(window, quarters);
  std::uint64_t in_progress = 0;
  std::uint64_t before = 0;
  for (const Event event : events) {
    const std::uint64_t at = base + (event >> 1);
    if (in_progress > 0) seconds.Add(before, at, in_progress);
    before = at;
    in_progress += (std::uint64_t{event} & 1) * 2 - 1;
    if (in_progress > row.peak_calls) {
      row.peak_calls = in_progress;
      row.peak_at = static_cast<std::int64_t>(at) + TrunkCalls::kEarliestStart;
    }
  }
}

// One thread's calls of one group.
struct Piece {
  const TrunkCalls* calls = nullptr;
  std::uint32_t place = 0;
};

// Every thread's pieces, grouped.
struct GroupedPieces {
  std::vector<Piece> pieces;        // group by group, the groups in their order
  std::vector<std::size_t> firsts;  // where each group's begin, and the end of the last
  std::uint64_t largest_calls = 0;  // of the group of most
};

// A count of the pieces of each possible group, then each piece at its
// group's place.
GroupedPieces GroupPieces(std::span<TrunkCalls* const> parts) {
  std::vector<std::size_t> places(TrunkCalls::kKeys, 0);
  std::vector<std::uint64_t> calls(TrunkCalls::kKeys, 0);
  std::size_t total = 0;
  for (const TrunkCalls* part : parts) {
    for (std::uint32_t p = 0; p < part->groups(); ++p) {
      ++places[TrunkCalls::KeyOf(part->group(p))];
      calls[TrunkCalls::KeyOf(part->group(p))] += part->calls(p);
    }
    total += part->groups();
  }
  GroupedPieces grouped;
  grouped.largest_calls = *std::max_element(calls.begin(), calls.end());
  std::size_t place = 0;
  for (std::size_t& count : places) {
    if (count > 0) grouped.firsts.push_back(place);
    const std::size_t next = place + count;
    count = place;
    place = next;
  }
  grouped.firsts.push_back(total);
  grouped.pieces.resize(total);
  for (const TrunkCalls* part : parts) {
    for (std::uint32_t p = 0; p < part->groups(); ++p) {
      grouped.pieces[places[TrunkCalls::KeyOf(part->group(p))]++] = {part, p};
    }
  }
  return grouped;
}

// What a thread works in, kept from one group to the next, and the busiest
// of the groups it has worked out, each with its quarters.
struct Scratch {
  std::vector<std::uint32_t> events;
  std::vector<std::uint32_t> spare;
  std::vector<std::uint64_t> wide_events;
  std::vector<std::uint64_t> wide_spare;
  std::vector<ChartedGroup> busiest;
};

bool Busier(const std::vector<TrunkRow>& rows, const ChartedGroup& a, const ChartedGroup& b) {
  if (rows[a.row].busy_seconds != rows[b.row].busy_seconds) {
    return rows[a.row].busy_seconds > rows[b.row].busy_seconds;
  }
  return a.row < b.row;
}

// Keeps the group among the thread's busiest when it is one of them.
void KeepIfBusiest(const std::vector<TrunkRow>& rows, std::size_t row,
                   const QuarterSeconds& quarters, std::vector<ChartedGroup>& busiest) {
  if (rows[row].busy_seconds == 0) return;
  const ChartedGroup group{row, quarters};
  const auto busier = [&](const ChartedGroup& a, const ChartedGroup& b) {
    return Busier(rows, a, b);
  };
  if (busiest.size() == kChartedTrunkGroups && !busier(group, busiest.back())) return;
  busiest.insert(std::upper_bound(busiest.begin(), busiest.end(), group, busier), group);
  if (busiest.size() > kChartedTrunkGroups) busiest.pop_back();
}

// A group's calls as events, of their seconds from `base`: the moment
// doubled, and 1 for a start, so that in their order an end comes before a
// start of the same second. A call that ends in the second another starts is
// thus not in progress with it, and one of no duration never is. False when
// a call starts before `base`, or ends too late for an Event to hold.
template <typename Event>
bool MakeEvents(std::span<const Piece> pieces, std::uint64_t base, std::vector<Event>& events,
                TrunkRow& row) {
  constexpr std::uint64_t kLatest = std::numeric_limits<Event>::max() >> 1;
  events.clear();
  row.duration_s = 0;
  bool held = true;
  for (const Piece& piece : pieces) {
    piece.calls->ForEachCall(piece.place, [&](std::uint64_t start, std::uint32_t duration) {
      row.duration_s += duration;
      if (duration == 0) return;
      const std::uint64_t from = start - base;
      const std::uint64_t to = from + duration;
      held &= start >= base && to <= kLatest;
      events.push_back(static_cast<Event>(from << 1 | 1));
      events.push_back(static_cast<Event>(to << 1));
    });
  }
  return held;
}

void FillRow(std::span<const Piece> pieces, CoveredDays days, Scratch& scratch,
             QuarterSeconds& quarters, TrunkRow& row) {
  for (const Piece& piece : pieces) row.calls += piece.calls->calls(piece.place);
  // Events of 32 bits from the first day covered, where every call of a run
  // begins, hold the 68 years after it: half the bytes to sort of 64.
  const Window window = WindowOf(days);
  if (MakeEvents(pieces, window.from, scratch.events, row)) {
    SortMoments(scratch.events, scratch.spare);
    Sweep<std::uint32_t>(scratch.events, window.from, window, quarters, row);
  } else {
    MakeEvents(pieces, 0, scratch.wide_events, row);
    SortMoments(scratch.wide_events, scratch.wide_spare);
    Sweep<std::uint64_t>(scratch.wide_events, 0, window, quarters, row);
  }
  FindBusyHour(quarters, row);
  if (days.count > 0) {
    row.busy_erlangs = static_cast<double>(row.busy_seconds) / 3600.0 / days.count;
  }
  row.circuits_1pct = CircuitsFor(row.busy_erlangs, kGradeOfService);
}

InstalledFigures Installed(std::uint32_t circuits, double traffic) {
  const double blocking = ErlangB(circuits, traffic);
  return {circuits, blocking, traffic * (1 - blocking) / circuits};
}

}  // namespace

TrunkFigures MakeTrunkFigures(std::span<TrunkCalls* const> parts, CoveredDays days,
                              const InstalledCircuits& installed) {
  const GroupedPieces grouped = GroupPieces(parts);
  const std::vector<std::size_t>& firsts = grouped.firsts;
  TrunkFigures figures;
  figures.days = days;
  figures.rows.resize(firsts.size() - 1);
  // Each thread takes the next group while there is one, in its own room,
  // made here at once for the largest group: made on the threads and grown
  // as they go, the rooms would take the system's lock on the memory map
  // in turn.
  std::vector<Scratch> scratches(
      std::min<std::size_t>(platform::UsableProcessors(), figures.rows.size()));
  for (Scratch& scratch : scratches) {
    scratch.events.reserve(2 * grouped.largest_calls);
    scratch.spare.reserve(2 * grouped.largest_calls);
  }
  std::atomic<std::size_t> next = 0;
  ForEachPart(scratches.size(), [&](std::size_t t) {
    Scratch& scratch = scratches[t];
    for (std::size_t g = next++; g < figures.rows.size(); g = next++) {
      const std::span<const Piece> of_group =
          std::span(grouped.pieces).subspan(firsts[g], firsts[g + 1] - firsts[g]);
      TrunkRow& row = figures.rows[g];
      row.group = of_group[0].calls->group(of_group[0].place);
      QuarterSeconds quarters{};
      FillRow(of_group, days, scratch, quarters, row);
      KeepIfBusiest(figures.rows, g, quarters, scratch.busiest);
    }
  });
  for (Scratch& scratch : scratches) {
    for (ChartedGroup& group : scratch.busiest) figures.charted.push_back(group);
  }
  std::sort(
      figures.charted.begin(), figures.charted.end(),
      [&](const ChartedGroup& a, const ChartedGroup& b) { return Busier(figures.rows, a, b); });
  if (figures.charted.size() > kChartedTrunkGroups) figures.charted.resize(kChartedTrunkGroups);

  // Both lists go by group.
  auto row = figures.rows.begin();
  for (const auto& [group, circuits] : installed) {
    while (row != figures.rows.end() && row->group < group) ++row;
    if (row == figures.rows.end() || row->group != group) {
      figures.listed_without_calls.push_back(group);
    } else {
      row->installed = Installed(circuits, row->busy_erlangs);
    }
  }
  return figures;
}

std::vector<const TrunkRow*> BusiestFirst(const std::vector<TrunkRow>& rows) {
  std::vector<const TrunkRow*> busiest;
  busiest.reserve(rows.size());
  for (const TrunkRow& row : rows) busiest.push_back(&row);
  std::stable_sort(busiest.begin(), busiest.end(), [](const TrunkRow* a, const TrunkRow* b) {
    return a->busy_seconds > b->busy_seconds;
  });
  return busiest;
}

std::string ErlangsText(std::uint64_t seconds, std::uint32_t days) {
  const std::uint64_t per_erlang = 3600 * std::uint64_t{days};
  if (per_erlang == 0) return "0.000";
  std::uint64_t whole = seconds / per_erlang;
  // The remainder is below per_erlang, at most 3600 times 2^32: times 2000
  // it stays far within 64 bits.
  std::uint64_t thousandths = (seconds % per_erlang * 2000 + per_erlang) / (2 * per_erlang);
  if (thousandths == 1000) {
    ++whole;
    thousandths = 0;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(whole),
                static_cast<unsigned long long>(thousandths));
  return text;
}

std::string QuarterText(int quarter) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", quarter / 4, quarter % 4 * 15);
  return text;
}

}  // namespace varnel
