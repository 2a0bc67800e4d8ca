#include "report/traffic_totals.h"

#include <algorithm>

#include "report/call_time.h"
#include "report/parallel_parts.h"

namespace varnel {
namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return q * b > a ? q - 1 : q;
}

bool PlaceBefore(const RecordPlace& a, const RecordPlace& b) {
  if (a.file_index != b.file_index) return a.file_index < b.file_index;
  return a.offset < b.offset;
}

bool ComesBefore(const InvalidRecord& a, const InvalidRecord& b) {
  return PlaceBefore(a.place, b.place);
}

// The first `limit` in the order of the input.
void KeepFirst(std::vector<InvalidRecord>& records, std::size_t limit) {
  std::sort(records.begin(), records.end(), ComesBefore);
  if (records.size() > limit) records.resize(limit);
}

GroupKey GroupOf(const SlotValue& slot) {
  return {static_cast<std::uint32_t>(slot.IsNumber() ? slot.Number() + 1 : 1)};
}

void MergeGroups(GroupTotals& to, GroupTotals& from) {
  to.MergeFrom(from, [](CallTotals& total, const CallTotals& part) { total.Add(part); });
}

}  // namespace

std::optional<CallSpan> TrafficTotals::Add(const RecordValues& values, const RecordPlace& place) {
  const std::uint64_t duration = values[FieldId::kDuration].Number();
  const std::uint64_t units = values[FieldId::kUnits].Number();
  all_.Add(duration, units);
  if (sections_.size() <= place.section_index) sections_.resize(place.section_index + 1);
  sections_[place.section_index].Add(duration, units);
  calling_.Add(values[FieldId::kCallingNumber].Text(), duration, units);
  called_.Add(values[FieldId::kCalledNumber].Text(), duration, units);
  // A few dozen trunk groups stay in the caches: their tables need no
  // fetching ahead.
  outgoing_[GroupOf(values[FieldId::kOutgoingGroup])].Add(duration, units);
  incoming_[GroupOf(values[FieldId::kIncomingGroup])].Add(duration, units);

  const std::optional<std::int64_t> start = StartOf(values);
  if (!start) {
    ++invalid_count_;
    KeepInvalid(values, place);
    return std::nullopt;
  }
  if (!first_start_ || *start < *first_start_) first_start_ = start;
  if (!last_start_ || *start > *last_start_) last_start_ = start;
  const std::int64_t day = FloorDiv(*start, kSecondsPerDay);
  ++hour_calls_[(*start - day * kSecondsPerDay) / kSecondsPerHour];
  ++Day(day).calls_started;
  AddSeconds(*start, duration);
  return CallSpan{*start, duration};
}

std::optional<std::int64_t> TrafficTotals::StartOf(const RecordValues& values) {
  const std::string_view date = values[FieldId::kDate].Text();
  if (!cached_ || date != cached_date_) {
    cached_date_ = date;
    cached_day_number_ = DayNumber(date);
    cached_ = true;
  }
  const std::optional<std::int32_t> second = SecondOfDay(values[FieldId::kTime].Text());
  if (!cached_day_number_ || !second) return std::nullopt;
  return std::int64_t{*cached_day_number_} * kSecondsPerDay + *second;
}

// A call's seconds count in every clock hour, and every day, it spans.
void TrafficTotals::AddSeconds(std::int64_t start, std::uint64_t duration) {
  const std::int64_t end = start + static_cast<std::int64_t>(duration);
  for (std::int64_t at = start; at < end;) {
    const std::int64_t hour_start = FloorDiv(at, kSecondsPerHour) * kSecondsPerHour;
    const std::int64_t next = std::min(end, hour_start + kSecondsPerHour);
    const std::int64_t day = FloorDiv(at, kSecondsPerDay);
    const std::size_t hour =
        static_cast<std::size_t>((hour_start - day * kSecondsPerDay) / kSecondsPerHour);
    const auto seconds = static_cast<std::uint64_t>(next - at);
    hour_seconds_[hour] += seconds;
    Day(day).seconds[hour] += seconds;
    at = next;
  }
}

DayTraffic& TrafficTotals::Day(std::int64_t day) {
  if (cached_traffic_ == nullptr || cached_day_ != day) {
    cached_traffic_ = &days_[static_cast<std::int32_t>(day)];
    cached_day_ = day;
  }
  return *cached_traffic_;
}

void TrafficTotals::KeepInvalid(const RecordValues& values, const RecordPlace& place) {
  // Cut back now and then: a worker's records come in runs of the input's
  // order, but the runs of all workers interleave.
  if (invalid_.size() == 2 * kListedInvalid) KeepFirst(invalid_, kListedInvalid);
  if (invalid_.size() == kListedInvalid) {
    const InvalidRecord& last = *std::max_element(invalid_.begin(), invalid_.end(), ComesBefore);
    if (!PlaceBefore(place, last.place)) return;
  }
  invalid_.push_back({place, std::string(values[FieldId::kDate].Text()),
                      std::string(values[FieldId::kTime].Text()),
                      std::string(values[FieldId::kCallingNumber].Text()),
                      std::string(values[FieldId::kCalledNumber].Text()),
                      values[FieldId::kDuration].Number(), values[FieldId::kUnits].Number()});
}

std::vector<InvalidRecord> TrafficTotals::ListedInvalid() const {
  std::vector<InvalidRecord> records = invalid_;
  KeepFirst(records, kListedInvalid);
  return records;
}

void TrafficTotals::Settle() {
  calling_.Settle();
  called_.Settle();
}

void TrafficTotals::Merge(TrafficTotals& other) {
  all_.Add(other.all_);
  invalid_count_ += other.invalid_count_;
  invalid_.insert(invalid_.end(), other.invalid_.begin(), other.invalid_.end());
  KeepFirst(invalid_, kListedInvalid);
  if (other.first_start_ && (!first_start_ || *other.first_start_ < *first_start_)) {
    first_start_ = other.first_start_;
  }
  if (other.last_start_ && (!last_start_ || *other.last_start_ > *last_start_)) {
    last_start_ = other.last_start_;
  }
  for (std::size_t hour = 0; hour < 24; ++hour) {
    hour_calls_[hour] += other.hour_calls_[hour];
    hour_seconds_[hour] += other.hour_seconds_[hour];
  }
  for (const auto& [day, traffic] : other.days_) {
    DayTraffic& to = days_[day];
    to.calls_started += traffic.calls_started;
    for (std::size_t hour = 0; hour < 24; ++hour) to.seconds[hour] += traffic.seconds[hour];
  }
  if (sections_.size() < other.sections_.size()) sections_.resize(other.sections_.size());
  for (std::size_t i = 0; i < other.sections_.size(); ++i) sections_[i].Add(other.sections_[i]);
  calling_.MergeTexts(other.calling_);
  called_.MergeTexts(other.called_);
  MergeGroups(outgoing_, other.outgoing_);
  MergeGroups(incoming_, other.incoming_);
}

void TrafficTotals::MergeAll(std::span<TrafficTotals* const> others) {
  Settle();
  for (TrafficTotals* other : others) other->Settle();
  for (TrafficTotals* other : others) Merge(*other);
  ForEachPart(2 * NumberTotals::kParts, [&](std::size_t i) {
    const std::size_t part = i % NumberTotals::kParts;
    const bool calling = i < NumberTotals::kParts;
    for (TrafficTotals* other : others) {
      (calling ? calling_ : called_).MergePart(part, calling ? other->calling_ : other->called_);
    }
  });
  for (TrafficTotals* other : others) *other = TrafficTotals();
}

}  // namespace varnel
