// Works out each trunk group's row from its calls: two passes over them give
// the call seconds of each quarter hour of the days covered, and these the
// busy hour, and the peak of calls in progress.
#include "report/trunks/trunk_figures.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>

#include "output/call_moment.h"
#include "platform/processors.h"
#include "report/parallel_parts.h"
#include "report/trunks/erlang_b.h"
#include "report/trunks/peak_calls.h"

namespace varnel {
namespace {

constexpr std::uint64_t kSecondsPerQuarter = 15 * 60;
constexpr double kGradeOfService = 0.01;

// Where the days covered begin and end, in seconds from kEarliestStart.
struct Window {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
};

// The midnight that begins `day`, of days since 1970/01/01, in seconds from
// kEarliestStart.
std::uint64_t MidnightOf(std::int32_t day) {
  return static_cast<std::uint64_t>(std::int64_t{day} * kSecondsPerDay -
                                    TrunkCalls::kEarliestStart);
}

Window WindowOf(CoveredDays days) {
  const std::uint64_t first = MidnightOf(days.first);
  return {first, first + std::uint64_t{days.count} * kSecondsPerDay};
}

// Adds up the seconds of calls that lie inside the window in the quarter
// hours of the day they fall in.
class QuarterCounter {
 public:
  explicit QuarterCounter(Window window) : window_(window) {}

  void Add(std::uint64_t start, std::uint32_t duration) {
    const std::uint64_t from = std::max(start, window_.from);
    const std::uint64_t to = std::min(start + duration, window_.to);
    if (from >= to) return;
    if (to - from > kSecondsPerQuarter) return AddLong(from, to);
    // Nearly every call: its seconds in its quarter and, maybe none, in the
    // next, without a branch on which. kEarliestStart is a midnight: its
    // quarters count each day's from 0.
    const std::uint64_t quarter = from / kSecondsPerQuarter;
    const std::uint64_t split = std::min(to, (quarter + 1) * kSecondsPerQuarter);
    std::uint64_t* seconds = &seconds_[quarter % kQuartersPerDay];
    seconds[0] += split - from;
    seconds[1] += to - split;
  }

  QuarterSeconds Sum() const {
    QuarterSeconds quarters;
    std::copy_n(seconds_.begin(), kQuartersPerDay, quarters.begin());
    quarters[0] += seconds_[kQuartersPerDay];
    return quarters;
  }

 private:
  void AddLong(std::uint64_t from, std::uint64_t to);

  const Window window_;
  // One more than a day's: the seconds past the last quarter of a day, of
  // the first quarter of the next.
  std::array<std::uint64_t, kQuartersPerDay + 1> seconds_{};
};

void QuarterCounter::AddLong(std::uint64_t from, std::uint64_t to) {
  const std::uint64_t first = from / kSecondsPerQuarter;
  const std::uint64_t last = (to - 1) / kSecondsPerQuarter;
  seconds_[first % kQuartersPerDay] += (first + 1) * kSecondsPerQuarter - from;
  seconds_[last % kQuartersPerDay] += to - last * kSecondsPerQuarter;
  // The whole quarters between, a whole day of them at a time.
  const std::uint64_t days = (last - first - 1) / kQuartersPerDay;
  if (days > 0) {
    for (int q = 0; q < kQuartersPerDay; ++q) seconds_[q] += days * kSecondsPerQuarter;
  }
  for (std::uint64_t q = first + 1 + days * kQuartersPerDay; q < last; ++q) {
    seconds_[q % kQuartersPerDay] += kSecondsPerQuarter;
  }
}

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

// One thread's calls of one group.
struct Piece {
  const TrunkCalls* calls = nullptr;
  std::uint32_t place = 0;
};

// Every thread's pieces, grouped.
struct GroupedPieces {
  std::vector<Piece> pieces;        // group by group, the groups in their order
  std::vector<std::size_t> firsts;  // where each group's begin, and the end of the last
};

// Block by block of neighbouring groups, the pieces of each group of those
// the threads met: a run's few dozen groups take a few blocks.
GroupedPieces GroupPieces(std::span<TrunkCalls* const> parts) {
  GroupedPieces grouped;
  std::size_t total = 0;
  for (const TrunkCalls* part : parts) total += part->groups();
  grouped.pieces.reserve(total);
  std::vector<std::pair<const TrunkCalls*, const TrunkCalls::PlaceBlock*>> blocks;
  for (std::size_t b = 0; b < TrunkCalls::kKeys / TrunkCalls::kBlockKeys; ++b) {
    blocks.clear();
    for (const TrunkCalls* part : parts) {
      if (const TrunkCalls::PlaceBlock* block = part->places(b); block != nullptr) {
        blocks.emplace_back(part, block);
      }
    }
    for (std::size_t key = 0; key < TrunkCalls::kBlockKeys && !blocks.empty(); ++key) {
      const std::size_t first = grouped.pieces.size();
      for (const auto& [part, block] : blocks) {
        if (const std::uint32_t place = (*block)[key]; place != 0) {
          grouped.pieces.push_back({part, place - 1});
        }
      }
      if (grouped.pieces.size() > first) grouped.firsts.push_back(first);
    }
  }
  grouped.firsts.push_back(grouped.pieces.size());
  return grouped;
}

// What a thread works in, kept from one group to the next, and the busiest
// of the groups it has worked out, each with its quarters.
struct Scratch {
  PeakFinder peaks;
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

// Two passes over the group's calls: the first counts them, their seconds
// and what the peak is looked for by; the second, for a group of many calls,
// gathers the moments the peak is looked for among.
void FillRow(std::span<const Piece> pieces, CoveredDays days, Scratch& scratch,
             QuarterSeconds& quarters, TrunkRow& row) {
  std::int32_t first_day = std::numeric_limits<std::int32_t>::max();
  std::int32_t last_day = std::numeric_limits<std::int32_t>::min();
  for (const Piece& piece : pieces) {
    row.calls += piece.calls->calls(piece.place);
    first_day = std::min(first_day, piece.calls->first_day(piece.place));
    last_day = std::max(last_day, piece.calls->last_day(piece.place));
  }
  QuarterCounter seconds(WindowOf(days));
  PeakFinder& peaks = scratch.peaks;
  peaks.Start(MidnightOf(first_day), MidnightOf(last_day + 1), row.calls);
  std::uint64_t duration_s = 0;
  for (const Piece& piece : pieces) {
    piece.calls->ForEachCall(piece.place, [&](std::uint64_t start, std::uint32_t duration) {
      duration_s += duration;
      seconds.Add(start, duration);
      peaks.Count(start, duration);
    });
  }
  row.duration_s = duration_s;
  quarters = seconds.Sum();
  if (peaks.Narrow()) {
    for (const Piece& piece : pieces) {
      piece.calls->ForEachCall(piece.place, [&](std::uint64_t start, std::uint32_t duration) {
        peaks.Gather(start, duration);
      });
    }
  }
  if (const PeakCalls peak = peaks.Finish(); peak.calls > 0) {
    row.peak_calls = peak.calls;
    row.peak_at = static_cast<std::int64_t>(peak.at) + TrunkCalls::kEarliestStart;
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
  // Each thread takes the next run of groups while there is one, in its own
  // room. In a run it knows the groups to come and asks for their calls
  // ahead, two groups and then one before it works them out; the runs are
  // short enough that the threads end together.
  const std::size_t groups = figures.rows.size();
  std::vector<Scratch> scratches(std::min<std::size_t>(platform::UsableProcessors(), groups));
  const std::size_t run = std::clamp<std::size_t>(groups / (8 * scratches.size() + 1), 1, 256);
  const auto of_group = [&](std::size_t g) {
    return std::span(grouped.pieces).subspan(firsts[g], firsts[g + 1] - firsts[g]);
  };
  std::atomic<std::size_t> next = 0;
  ForEachPart(scratches.size(), [&](std::size_t t) {
    Scratch& scratch = scratches[t];
    for (std::size_t first = next.fetch_add(run); first < groups; first = next.fetch_add(run)) {
      const std::size_t end = std::min(first + run, groups);
      for (std::size_t g = first; g < end; ++g) {
        if (g + 2 < end) {
          for (const Piece& piece : of_group(g + 2)) piece.calls->PrefetchStream(piece.place);
        }
        if (g + 1 < end) {
          for (const Piece& piece : of_group(g + 1)) piece.calls->PrefetchCalls(piece.place);
        }
        const std::span<const Piece> pieces = of_group(g);
        TrunkRow& row = figures.rows[g];
        row.group = pieces[0].calls->group(pieces[0].place);
        QuarterSeconds quarters{};
        FillRow(pieces, days, scratch, quarters, row);
        KeepIfBusiest(figures.rows, g, quarters, scratch.busiest);
      }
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
