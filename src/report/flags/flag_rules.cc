// Feeds the rules from the workers and judges what they gathered.
#include "report/flags/flag_rules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <utility>

#include "billing/field_decoders.h"
#include "report/call_time.h"
#include "report/flags/finding_merge.h"
#include "report/flags/line_rules.h"
#include "report/number_key.h"

namespace varnel {
namespace {

// The lines of the numbers that are no short key: a top half-byte that no
// key's first character has.
constexpr std::uint64_t kOtherLine = std::uint64_t{0xF} << 60;

std::string CallsText(std::uint64_t calls) {
  return std::to_string(calls) + (calls == 1 ? " call" : " calls");
}

bool StartsBefore(const LoggedCall& a, const LoggedCall& b) { return a.call.start < b.call.start; }

// One line's calls by their start: in place, or in `spare`. They come as a
// few runs in order, one for each worker, and spread over days: spreading
// them over their days first leaves only the few calls of each day to put
// in order.
std::span<const LoggedCall> SortByStart(std::span<LoggedCall> calls, std::vector<LoggedCall>& spare,
                                        std::vector<std::size_t>& counts) {
  if (std::is_sorted(calls.begin(), calls.end(), StartsBefore)) return calls;
  const auto [first, last] = std::minmax_element(
      calls.begin(), calls.end(),
      [](const LoggedCall& a, const LoggedCall& b) { return a.call.day < b.call.day; });
  const std::int32_t first_day = first->call.day;
  const auto span = static_cast<std::size_t>(last->call.day - first_day) + 1;
  if (span > 4 * calls.size()) {
    std::sort(calls.begin(), calls.end(), StartsBefore);
    return calls;
  }
  counts.assign(span + 1, 0);
  for (const LoggedCall& call : calls) {
    ++counts[static_cast<std::size_t>(call.call.day - first_day) + 1];
  }
  for (std::size_t i = 1; i < counts.size(); ++i) counts[i] += counts[i - 1];
  spare.resize(calls.size());
  for (const LoggedCall& call : calls) {
    spare[counts[static_cast<std::size_t>(call.call.day - first_day)]++] = call;
  }
  // The calls of each day are now together, and few: each day is put in
  // order alone.
  std::size_t from = 0;
  for (std::size_t day = 0; day < span; ++day) {
    const auto first_call = spare.begin() + static_cast<std::ptrdiff_t>(from);
    const auto end_call = spare.begin() + static_cast<std::ptrdiff_t>(counts[day]);
    if (!std::is_sorted(first_call, end_call, StartsBefore)) {
      std::sort(first_call, end_call, StartsBefore);
    }
    from = counts[day];
  }
  return spare;
}

// A part's calls are spread over buckets by their line, a handful of lines
// to a bucket, and over their days too when the run spans no more than so
// many.
constexpr std::size_t kFewestBuckets = 16;
constexpr std::size_t kMostBuckets = 1024;
constexpr std::int64_t kDaysSpread = 64;

// Calls nearly in order of their start, put in order: each moves past the
// few before it that start later.
void InsertionSortByStart(std::span<LoggedCall> calls) {
  for (std::size_t i = 1; i < calls.size(); ++i) {
    if (!(calls[i].call.start < calls[i - 1].call.start)) continue;
    const LoggedCall call = calls[i];
    std::size_t at = i;
    for (; at > 0 && call.call.start < calls[at - 1].call.start; --at) calls[at] = calls[at - 1];
    calls[at] = call;
  }
}

}  // namespace

struct FlagRules::WaitingLine {
  std::uint64_t line = 0;
  std::vector<LineDay> days;  // the line's days that need the history, and those before them
};

struct FlagRules::PartFindings {
  std::vector<Finding> findings;  // by ListsBefore once the part is judged
  std::vector<FindingKey> keys;   // of the findings
  std::vector<WaitingLine> waiting;
};

// What a thread that judges parts keeps from one part to the next.
struct FlagRules::PartScratch {
  explicit PartScratch(const FlagOptions& options) : judge(options) {}

  std::vector<LoggedCall> by_line;  // the part's calls, by line and start
  // Each call's bucket and day, in the order the logs give them, and the end
  // of each in by_line.
  std::vector<std::uint32_t> place_of_call;
  std::vector<std::int32_t> day_of_call;
  std::vector<std::uint32_t> ends;
  std::vector<DayUnits> units;
  // For SortByStart and GroupLines.
  std::vector<LoggedCall> spare;
  std::vector<std::size_t> counts;
  std::vector<std::pair<std::uint64_t, std::size_t>> lines;
  LineJudge judge;
};

FlagRules::FlagRules(FlagOptions options) : options_(std::move(options)) {
  if (options_.hot_prefixes) hot_prefixes_.emplace(*options_.hot_prefixes);
  for (const std::string& number : options_.exempt) exempt_lines_.push_back(LineOf(number));
  std::sort(exempt_lines_.begin(), exempt_lines_.end());
}

FlagRules::~FlagRules() = default;

FlagRules::Counter& FlagRules::NewCounter() {
  const std::lock_guard lock(counters_mutex_);
  counters_.push_back(std::make_unique<Counter>(*this));
  return *counters_.back();
}

std::uint64_t FlagRules::LineOf(std::string_view number) {
  if (const std::optional<NumberKey> key = PackNumber(number); key && IsShortNumberKey(*key)) {
    return key->high;
  }
  const std::lock_guard lock(others_mutex_);
  const auto [at, added] = other_lines_.try_emplace(std::string(number), 0);
  if (added) {
    at->second = kOtherLine | other_numbers_.size();
    other_numbers_.emplace_back(number);
  }
  return at->second;
}

std::string FlagRules::NumberOf(std::uint64_t line) const {
  if ((line & kOtherLine) == kOtherLine) {
    const std::lock_guard lock(others_mutex_);
    return other_numbers_[line & ~kOtherLine];
  }
  return UnpackNumber(ShortNumberKey(line));
}

bool FlagRules::Exempt(std::uint64_t line) const {
  return std::binary_search(exempt_lines_.begin(), exempt_lines_.end(), line);
}

FlagRules::Counter::Counter(FlagRules& rules)
    : rules_(rules),
      night_start_s_(rules.options_.night.start_s),
      night_length_s_((rules.options_.night.end_s - night_start_s_ + 86400) % 86400),
      night_crosses_(rules.options_.night.CrossesMidnight()),
      long_call_s_(rules.options_.long_call_s),
      hot_(rules.hot_prefixes_.has_value()) {
  // A night of the whole day, 00:00 to 24:00, is no window of its length.
  if (night_length_s_ == 0) night_length_s_ = 86400;
}

bool FlagRules::Counter::Count(std::uint64_t line, const LineCall& call,
                               std::int32_t second_of_day) {
  earliest_ = std::min(earliest_, call.start);
  latest_ = std::max(latest_, call.start);
  log_.Add(line, call);
  if (call.duration_s >= long_call_s_) [[unlikely]] {
    long_calls_.push_back({line, call});
  }
  return AtNight(second_of_day) || hot_;
}

void FlagRules::Counter::CountWithCalled(std::uint64_t line, const LineCall& call,
                                         std::int32_t second_of_day, std::string_view called) {
  const FlagOptions& options = rules_.options_;
  if (AtNight(second_of_day) && called.starts_with(options.international_prefix)) {
    // A night across midnight that a call joins after it is named by the
    // day before.
    const bool day_before = night_crosses_ && second_of_day < options.night.end_s;
    nights_.At(line, call.day - (day_before ? 1 : 0)).sums.Add(call);
  }
  if (hot_) {
    if (const auto prefix = rules_.hot_prefixes_->LongestIn(called)) {
      PeriodEntry& entry = hot_calls_.At(line, call.day);
      entry.sums.Add(call);
      entry.AddPrefix(*prefix);
    }
  }
}

void FlagRules::Counter::Add(const FlagCall& call) {
  const std::int32_t day = DayOf(call.start);
  const auto second = static_cast<std::int32_t>(call.start - DayStart(day));
  const std::uint64_t line = rules_.LineOf(call.calling);
  const LineCall line_call{call.start, call.duration_s, call.units, call.file_index, day};
  if (Count(line, line_call, second)) CountWithCalled(line, line_call, second, call.called);
}

void FlagRules::Counter::AddShort(std::uint64_t calling_high,
                                  std::span<const std::uint8_t, 10> called_digits,
                                  std::int64_t day_start, std::int32_t second_of_day,
                                  std::uint32_t duration_s, std::uint32_t units,
                                  std::uint32_t file_index) {
  const LineCall call{day_start + second_of_day, duration_s, units, file_index, 0};
  if (Count(calling_high, call, second_of_day)) [[unlikely]] {
    std::array<char, kMaxDigits> text;
    LineCall dated = call;
    dated.day = DayOf(day_start);
    CountWithCalled(calling_high, dated, second_of_day,
                    std::string_view(text.data(), DecodeDigits(called_digits, text)));
  }
}

void FlagRules::GroupByLine(std::size_t part, const RunDays& days, PartScratch& scratch) const {
  // The calls go to their bucket and, where the run's days are few, to
  // their day within it: a counter's calls come in the order of the input,
  // nearly always that of their starts, so that a day's few calls of a line
  // are then all but in order. The logs are read twice, for the size of
  // each place and to fill it, rather than copied once more.
  const std::size_t spread = days.span <= kDaysSpread ? static_cast<std::size_t>(days.span) : 1;
  // Some places a call: more would cost more to count out than the calls
  // they hold, fewer would put more lines in a bucket.
  std::size_t calls = 0;
  for (const std::unique_ptr<Counter>& counter : counters_) calls += counter->log_.PartSize(part);
  const std::size_t buckets = std::clamp<std::size_t>(
      std::bit_floor(std::max<std::size_t>(1, 2 * calls / spread)), kFewestBuckets, kMostBuckets);
  const unsigned bucket_shift =
      64 - CallLog::kPartBits - static_cast<unsigned>(std::countr_zero(buckets));
  std::vector<std::uint32_t>& ends = scratch.ends;
  ends.assign(buckets * spread, 0);
  std::vector<std::uint32_t>& place_of_call = scratch.place_of_call;
  place_of_call.resize(calls);
  std::uint32_t* next_place = place_of_call.data();
  std::vector<std::int32_t>& day_of_call = scratch.day_of_call;
  day_of_call.resize(calls);
  std::int32_t* next_day = day_of_call.data();
  for (const std::unique_ptr<Counter>& counter : counters_) {
    counter->log_.ForEachLineInPart(part, [&](std::uint64_t line, std::int32_t call_day) {
      *next_day++ = call_day;
      const std::size_t day = spread == 1 ? 0 : static_cast<std::size_t>(call_day - days.first);
      const std::size_t bucket =
          static_cast<std::size_t>(CallLog::HashOf(line) >> bucket_shift) & (buckets - 1);
      const auto place = static_cast<std::uint32_t>(bucket * spread + day);
      *next_place++ = place;
      ++ends[place];
    });
  }
  std::uint32_t start = 0;
  for (std::uint32_t& end : ends) {
    const std::uint32_t count = end;
    end = start;
    start += count;
  }
  scratch.by_line.resize(start);
  const std::uint32_t* place = place_of_call.data();
  const std::int32_t* day = day_of_call.data();
  for (const std::unique_ptr<Counter>& counter : counters_) {
    counter->log_.ForEachInPart<false>(part, [&](std::uint64_t line, const LineCall& call) {
      LoggedCall& to = scratch.by_line[ends[*place++]++];
      to = {line, call};
      to.call.day = *day++;
    });
    counter->log_.ClearPart(part);
  }
  // Each line of a bucket in one stretch, in the order its calls came; where
  // the days were spread they are by day already, and the calls of a day
  // are put in order by moving each among them alone.
  std::size_t first = 0;
  for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
    const std::size_t last = ends[bucket * spread + spread - 1];
    const std::span<LoggedCall> calls_of_bucket(scratch.by_line.data() + first, last - first);
    first = last;
    if (calls_of_bucket.empty()) continue;
    GroupLines(calls_of_bucket, scratch);
    if (spread == 1) continue;
    for (std::size_t from = 0; from < calls_of_bucket.size();) {
      std::size_t to = from + 1;
      while (to < calls_of_bucket.size() &&
             calls_of_bucket[to].line == calls_of_bucket[from].line) {
        ++to;
      }
      InsertionSortByStart(calls_of_bucket.subspan(from, to - from));
      from = to;
    }
  }
}

void FlagRules::GroupLines(std::span<LoggedCall> calls, PartScratch& scratch) {
  const std::uint64_t line = calls.front().line;
  if (std::all_of(calls.begin(), calls.end(),
                  [&](const LoggedCall& call) { return call.line == line; })) {
    return;
  }
  // The few lines of the bucket, in the order they come, and their calls
  // counted, then spread in that order.
  std::vector<std::pair<std::uint64_t, std::size_t>>& lines = scratch.lines;
  lines.clear();
  for (const LoggedCall& call : calls) {
    auto found = std::find_if(lines.begin(), lines.end(),
                              [&](const auto& entry) { return entry.first == call.line; });
    if (found == lines.end()) {
      lines.emplace_back(call.line, 0);
      found = lines.end() - 1;
    }
    ++found->second;
  }
  std::size_t start = 0;
  for (auto& [each, count] : lines) {
    const std::size_t size = count;
    count = start;
    start += size;
  }
  scratch.spare.resize(calls.size());
  for (const LoggedCall& call : calls) {
    auto found = std::find_if(lines.begin(), lines.end(),
                              [&](const auto& entry) { return entry.first == call.line; });
    scratch.spare[found->second++] = call;
  }
  std::copy(scratch.spare.begin(), scratch.spare.end(), calls.begin());
}

void FlagRules::JudgePart(std::size_t part, const RunDays& days, PartScratch& scratch,
                          PartFindings& found) const {
  const std::int32_t history_end = days.history_end;
  GroupByLine(part, days, scratch);
  LineJudge& judge = scratch.judge;
  std::vector<LoggedCall>& calls = scratch.by_line;
  for (std::size_t first = 0; first < calls.size();) {
    const std::uint64_t line = calls[first].line;
    std::size_t end = first + 1;
    while (end < calls.size() && calls[end].line == line) ++end;
    const std::span<const LoggedCall> line_calls =
        SortByStart(std::span(calls).subspan(first, end - first), scratch.spare, scratch.counts);
    first = end;

    const std::size_t before = found.findings.size();
    judge.Start(line_calls);
    if (!Exempt(line)) {
      judge.FindOverlaps(found.findings);
      judge.FindBursts(found.findings);
    }
    std::vector<DayUnits>& units = scratch.units;
    units.clear();
    for (const LineDay& day : judge.days()) units.push_back({day.day, day.sums.units});
    judge.JudgeBaselines(judge.days(), units, history_end, found.findings);
    bool waits = false;
    for (const LineDay& day : judge.days()) {
      if (day.day >= history_end) break;
      waits = waits || day.sums.units >= options_.baseline_min_units;
    }
    if (waits) {
      WaitingLine& waiting = found.waiting.emplace_back();
      waiting.line = line;
      for (const LineDay& day : judge.days()) {
        if (day.day < history_end) waiting.days.push_back(day);
      }
    }
    if (found.findings.size() > before) {
      const std::string number = NumberOf(line);
      for (std::size_t i = before; i < found.findings.size(); ++i) {
        found.findings[i].calling_number = number;
      }
    }
  }
  std::sort(found.findings.begin(), found.findings.end(), ListsBefore);
  found.keys = KeysOf(found.findings);
}

void FlagRules::JudgeParts(const RunDays& days, WorkTeam& team,
                           std::vector<PartFindings>& parts) const {
  parts.resize(CallLog::kParts);
  std::vector<PartScratch> scratch(team.size(), PartScratch(options_));
  team.ForEach(CallLog::kParts, [&](std::size_t part, std::size_t thread) {
    JudgePart(part, days, scratch[thread], parts[part]);
  });
}

void FlagRules::AddPeriodFindings(FlagRule rule, const PeriodTable& table,
                                  std::vector<Finding>& out) const {
  const NightWindow& night = options_.night;
  const std::string window = NightWindowText(night);
  for (const PeriodEntry& entry : table.entries()) {
    Finding finding;
    finding.rule = rule;
    finding.calling_number = NumberOf(entry.line);
    SetSums(entry.sums, finding);
    finding.detail = CallsText(entry.sums.calls) + " to ";
    if (rule == FlagRule::kNightInternational) {
      finding.period_start = DayStart(entry.period) + night.start_s;
      finding.period_end = DayStart(entry.period + (night.CrossesMidnight() ? 1 : 0)) + night.end_s;
      finding.detail += options_.international_prefix + " between " + window.substr(0, 5) +
                        " and " + window.substr(6);
    } else {
      finding.period_start = DayStart(entry.period);
      finding.period_end = DayStart(entry.period + 1);
      finding.detail += entry.prefixes.size() == 1 ? "hot prefix " : "hot prefixes ";
      for (std::size_t i = 0; i < entry.prefixes.size(); ++i) {
        if (i > 0) finding.detail += i + 1 == entry.prefixes.size() ? " and " : ", ";
        finding.detail += hot_prefixes_->prefixes()[entry.prefixes[i]];
      }
    }
    out.push_back(std::move(finding));
  }
}

Finding FlagRules::LongCallFinding(const LoggedCall& logged) const {
  const LineCall& call = logged.call;
  Finding finding;
  finding.rule = FlagRule::kLongCall;
  finding.calling_number = NumberOf(logged.line);
  CallSums sums;
  sums.Add(call);
  SetSums(sums, finding);
  finding.period_start = call.start;
  finding.period_end = call.start + 1;
  finding.detail = "lasted " + DurationText(call.duration_s) + " (the limit is " +
                   DurationText(options_.long_call_s) + ")";
  return finding;
}

Status FlagRules::JudgeWithHistory(LineHistory& history, std::int32_t earliest_day,
                                   std::vector<WaitingLine>& waiting,
                                   std::vector<Finding>& out) const {
  std::vector<std::string> numbers;
  numbers.reserve(waiting.size());
  for (const WaitingLine& line : waiting) numbers.push_back(NumberOf(line.line));
  const std::int32_t first_day = earliest_day - kBaselineDays;
  std::vector<std::vector<DayUnits>> earlier(numbers.size());
  const Status status =
      history.DailyUnits(numbers, first_day, earliest_day,
                         [&](std::size_t number, std::int32_t day, std::uint64_t units) {
                           if (number < earlier.size() && day >= first_day && day < earliest_day) {
                             earlier[number].push_back({day, units});
                           }
                         });
  if (!status.ok()) return status;
  LineJudge judge(options_);
  std::vector<DayUnits> days;
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    days.clear();
    std::sort(earlier[i].begin(), earlier[i].end(),
              [](const DayUnits& a, const DayUnits& b) { return a.day < b.day; });
    for (const DayUnits& day : earlier[i]) {
      if (!days.empty() && days.back().day == day.day) {
        days.back().units += day.units;
      } else {
        days.push_back(day);
      }
    }
    for (const LineDay& day : waiting[i].days) days.push_back({day.day, day.sums.units});
    const std::size_t before = out.size();
    judge.JudgeBaselines(waiting[i].days, days, std::numeric_limits<std::int32_t>::min(), out);
    for (std::size_t f = before; f < out.size(); ++f) out[f].calling_number = numbers[i];
  }
  return Status::Ok();
}

Status FlagRules::Judge(LineHistory* history, FlagFindings* found, WorkTeam* team) {
  std::optional<WorkTeam> own_team;
  if (team == nullptr) team = &own_team.emplace();
  FlagFindings& out = *found;
  out = FlagFindings();
  out.hot_destination_ran = hot_prefixes_.has_value();
  std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
  std::int64_t latest = std::numeric_limits<std::int64_t>::min();
  for (const std::unique_ptr<Counter>& counter : counters_) {
    earliest = std::min(earliest, counter->earliest_);
    latest = std::max(latest, counter->latest_);
  }
  if (earliest == std::numeric_limits<std::int64_t>::max()) return Status::Ok();
  const std::int32_t earliest_day = DayOf(earliest);
  RunDays days;
  days.first = earliest_day;
  days.span = static_cast<std::int64_t>(DayOf(latest)) - earliest_day + 1;
  // Without a history the run's own days are all there is; with one, the
  // days that look back past the run's first day wait for it.
  days.history_end =
      history != nullptr ? earliest_day + kBaselineDays : std::numeric_limits<std::int32_t>::min();
  std::vector<PartFindings> parts;
  JudgeParts(days, *team, parts);

  // The findings of the rules that need no call beside another, and those
  // judged against the history, are few; each part's are sorted already.
  PeriodTable nights;
  PeriodTable hot;
  std::vector<Finding> others;
  for (const std::unique_ptr<Counter>& counter : counters_) {
    nights.MergeFrom(counter->nights_);
    hot.MergeFrom(counter->hot_calls_);
    for (const LoggedCall& call : counter->long_calls_) others.push_back(LongCallFinding(call));
    counter->long_calls_ = {};
  }
  AddPeriodFindings(FlagRule::kNightInternational, nights, others);
  AddPeriodFindings(FlagRule::kHotDestination, hot, others);
  std::vector<WaitingLine> waiting;
  std::vector<std::vector<Finding>>& runs = out.kept;
  std::vector<std::vector<FindingKey>> keys;
  for (PartFindings& part : parts) {
    std::move(part.waiting.begin(), part.waiting.end(), std::back_inserter(waiting));
    if (part.findings.empty()) continue;
    runs.push_back(std::move(part.findings));
    keys.push_back(std::move(part.keys));
  }
  parts.clear();
  if (!waiting.empty()) {
    if (Status status = JudgeWithHistory(*history, earliest_day, waiting, others); !status.ok()) {
      return status;
    }
  }
  std::sort(others.begin(), others.end(), ListsBefore);
  keys.push_back(KeysOf(others));
  runs.push_back(std::move(others));
  MergeSortedRuns(keys, *team, out.findings);
  return Status::Ok();
}

}  // namespace varnel
