// overlap, burst and above_baseline over the calls of one line.
#include "report/flags/line_rules.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>

#include "report/html_text.h"

namespace varnel {
namespace {

constexpr std::int64_t kDaySeconds = 86400;

std::int64_t EndOf(const LineCall& call) { return call.start + call.duration_s; }

// A finding of one day of a line, of the calls the sums are of; its detail
// is the caller's.
Finding DayFinding(FlagRule rule, std::int32_t day, const CallSums& sums) {
  Finding finding;
  finding.rule = rule;
  SetSums(sums, finding);
  finding.period_start = DayStart(day);
  finding.period_end = DayStart(day) + kDaySeconds;
  return finding;
}

std::string MedianText(std::uint64_t median_twice) {
  std::string text = std::to_string(median_twice / 2);
  if (median_twice % 2 != 0) text += ".5";
  return text;
}

// Whether units ≥ factor × median, the median doubled: exact while the
// product fits 64 bits, as it does for any line's true traffic.
bool MeetsFactor(std::uint64_t units, std::uint32_t factor_milli, std::uint64_t median_twice) {
  // Both products fit 64 bits: units below 2^53, and a median below 2^32
  // times a factor of 32 bits.
  if (units < (std::uint64_t{1} << 53) && median_twice < (std::uint64_t{1} << 32)) {
    return units * 2000 >= std::uint64_t{factor_milli} * median_twice;
  }
  return static_cast<long double>(units) * 2000 >=
         static_cast<long double>(factor_milli) * static_cast<long double>(median_twice);
}

// The entry of `day` in a short list by day, a new one of 0 if none.
std::uint64_t& EntryOf(std::vector<std::pair<std::int32_t, std::uint64_t>>& list,
                       std::int32_t day) {
  for (auto& [d, value] : list) {
    if (d == day) return value;
  }
  return list.emplace_back(day, 0).second;
}

}  // namespace

void SetSums(const CallSums& sums, Finding& finding) {
  finding.first_call = sums.first;
  finding.last_call = sums.last;
  finding.calls = sums.calls;
  finding.duration_s = sums.duration_s;
  finding.units = sums.units;
  finding.file_index = sums.file_index;
}

void LineJudge::Start(std::span<const LoggedCall> calls) {
  calls_ = calls;
  days_.clear();
  for (const LoggedCall& logged : calls) {
    const LineCall& call = logged.call;
    if (days_.empty() || days_.back().day != call.day) days_.push_back({call.day, {}});
    days_.back().sums.AddLater(call);
  }
}

// A call that starts before the latest end so far is in progress with the
// call of that end.
bool LineJudge::AnyOverlap() const {
  std::int64_t latest_end = std::numeric_limits<std::int64_t>::min();
  for (const LoggedCall& logged : calls_) {
    const LineCall& call = logged.call;
    if (call.duration_s == 0) continue;
    if (call.start < latest_end) return true;
    latest_end = std::max(latest_end, EndOf(call));
  }
  return false;
}

// In the order of the starts, a call that overlaps an earlier one overlaps
// the one of the latest end so far; and a call that overlaps a later one is
// that one's call of the latest end when it starts.
void LineJudge::MarkOverlaps() {
  marked_.assign(calls_.size(), 0);
  std::int64_t latest_end = std::numeric_limits<std::int64_t>::min();
  std::size_t holder = 0;
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    if (calls_[i].call.duration_s == 0) continue;
    if (calls_[i].call.start < latest_end) {
      marked_[i] = 1;
      marked_[holder] = 1;
    }
    if (EndOf(calls_[i].call) > latest_end) {
      latest_end = EndOf(calls_[i].call);
      holder = i;
    }
  }
}

// The most calls in progress at once while a call of each day was, for the
// days whose calls overlap. The most are reached as a call starts; and where
// two calls are in progress at once both overlap, so the calls that overlap
// none can be left out.
void LineJudge::CountMostAtOnce() {
  in_progress_.clear();
  days_in_progress_.clear();
  most_at_once_.clear();
  const auto first_end = std::greater<>();
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    const LineCall& call = calls_[i].call;
    if (marked_[i] == 0) continue;
    while (!in_progress_.empty() && in_progress_.front().first <= call.start) {
      --EntryOf(days_in_progress_, in_progress_.front().second);
      std::pop_heap(in_progress_.begin(), in_progress_.end(), first_end);
      in_progress_.pop_back();
    }
    std::erase_if(days_in_progress_, [](const auto& entry) { return entry.second == 0; });
    in_progress_.emplace_back(EndOf(call), calls_[i].call.day);
    std::push_heap(in_progress_.begin(), in_progress_.end(), first_end);
    ++EntryOf(days_in_progress_, calls_[i].call.day);
    const std::uint64_t at_once = in_progress_.size();
    if (at_once < 2) continue;
    for (const auto& [day, count] : days_in_progress_) {
      std::uint64_t& most = EntryOf(most_at_once_, day);
      most = std::max(most, at_once);
    }
  }
}

std::uint64_t LineJudge::MostAtOnce(std::int32_t day) const {
  for (const auto& [d, most] : most_at_once_) {
    if (d == day) return most;
  }
  return 2;
}

void LineJudge::FindOverlaps(std::vector<Finding>& out) {
  if (calls_.size() < 2 || !AnyOverlap()) return;
  MarkOverlaps();
  CountMostAtOnce();
  CallSums sums;
  std::int32_t day = 0;
  const auto flush = [&] {
    if (sums.calls == 0) return;
    Finding finding = DayFinding(FlagRule::kOverlap, day, sums);
    finding.detail = "up to " + std::to_string(MostAtOnce(day)) + " calls at once";
    out.push_back(std::move(finding));
  };
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    if (marked_[i] == 0) continue;
    if (sums.calls == 0 || calls_[i].call.day != day) {
      flush();
      day = calls_[i].call.day;
      sums = CallSums();
    }
    sums.AddLater(calls_[i].call);
  }
  flush();
}

bool LineJudge::AnyBurst() const {
  const std::size_t least = options_.burst_calls;
  if (least <= 1) return !calls_.empty();
  const std::int64_t window = std::int64_t{options_.burst_minutes} * 60;
  for (std::size_t first = 0; first + least <= calls_.size(); ++first) {
    if (calls_[first + least - 1].call.start - calls_[first].call.start < window) return true;
  }
  return false;
}

void LineJudge::FindBursts(std::vector<Finding>& out) {
  const std::size_t least = options_.burst_calls;
  if (calls_.size() < least || !AnyBurst()) return;
  const std::int64_t window = std::int64_t{options_.burst_minutes} * 60;
  std::size_t best_first = 0;
  std::size_t best_end = 0;
  std::int32_t day = 0;
  const auto flush = [&] {
    if (best_end - best_first < least) return;
    CallSums sums;
    for (std::size_t i = best_first; i < best_end; ++i) sums.AddLater(calls_[i].call);
    Finding finding = DayFinding(FlagRule::kBurst, day, sums);
    finding.detail = std::to_string(finding.calls) + " calls within " +
                     std::to_string(options_.burst_minutes) + " minutes";
    out.push_back(std::move(finding));
  };
  std::size_t end = 0;
  for (std::size_t first = 0; first < calls_.size(); ++first) {
    while (end < calls_.size() && calls_[end].call.start < calls_[first].call.start + window) ++end;
    if (first == 0 || calls_[first].call.day != day) {
      if (first > 0) flush();
      day = calls_[first].call.day;
      best_first = first;
      best_end = end;
    } else if (end - first > best_end - best_first) {
      best_first = first;
      best_end = end;
    }
  }
  flush();
}

void LineJudge::JudgeBaselines(std::span<const LineDay> days, std::span<const DayUnits> history,
                               std::int32_t first_day, std::vector<Finding>& out) {
  // The units of the days looked back on, history[begin, end), kept sorted
  // as the window moves on with the days: its median is at hand.
  std::vector<std::uint64_t>& sorted = window_units_;
  sorted.clear();
  std::size_t begin = 0;
  std::size_t end = 0;
  for (const LineDay& day : days) {
    const std::uint64_t units = day.sums.units;
    if (day.day < first_day || units < options_.baseline_min_units) continue;
    for (; end < history.size() && history[end].day < day.day; ++end) {
      sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), history[end].units),
                    history[end].units);
    }
    for (; begin < end && history[begin].day < day.day - kBaselineDays; ++begin) {
      sorted.erase(std::lower_bound(sorted.begin(), sorted.end(), history[begin].units));
    }
    const std::size_t count = sorted.size();
    if (count < static_cast<std::size_t>(kBaselineMinDays)) continue;
    const std::uint64_t median_twice =
        count % 2 != 0 ? 2 * sorted[count / 2] : sorted[count / 2 - 1] + sorted[count / 2];
    if (!MeetsFactor(units, options_.baseline_factor_milli, median_twice)) continue;
    out.push_back(BaselineFinding(day, count, median_twice));
  }
}

Finding LineJudge::BaselineFinding(const LineDay& day, std::size_t days_looked_back,
                                   std::uint64_t median_twice) {
  Finding finding = DayFinding(FlagRule::kAboveBaseline, day.day, day.sums);
  const std::string over = " units over " + std::to_string(days_looked_back) + " days";
  if (median_twice == 0) {
    finding.detail = std::to_string(day.sums.units) + " units against its median of 0" + over;
  } else {
    const double times =
        2.0 * static_cast<double>(day.sums.units) / static_cast<double>(median_twice);
    finding.detail = Fixed(times, 1) + "x its median of " + MedianText(median_twice) + over;
  }
  return finding;
}

}  // namespace varnel
