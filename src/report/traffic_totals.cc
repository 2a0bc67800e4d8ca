// The traffic a worker counts besides the numbers: by hour, day, section and
// trunk group, the first and last starts, and the invalid records; and their
// merge.
#include "report/traffic_totals.h"

#include <algorithm>
#include <cstring>

#include "report/call_time.h"

namespace varnel {
namespace {

// Rounds down where C++ division rounds towards zero, for b above 0: second -1 over 86400 gives
// day -1, not 0, so starts before 1970 land in the right day.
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

std::uint64_t Load8(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Whether two texts are the same; a date's ten characters in two loads each.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() != 10) return a == b;
  return Load8(a.data()) == Load8(b.data()) && Load8(a.data() + 2) == Load8(b.data() + 2);
}

// SecondOfDay, -1 for none, with a time of the form every record gives read
// in one word. A plain number, not an optional, for the per-record path: the
// compiler writes an optional in pieces and reads it whole, which the
// processor cannot forward.
std::int32_t QuickSecondOfDay(std::string_view text) {
  const auto slow = [&] { return SecondOfDay(text).value_or(-1); };
  if (text.size() != 8) return slow();
  constexpr std::uint64_t kEachByte = 0x0101010101010101u;
  constexpr std::uint64_t kColonBytes = 0x0000FF0000FF0000u;
  const std::uint64_t word = Load8(text.data());
  const std::uint64_t digits = word & ~kColonBytes;
  // Bytes 2 and 5 must be colons and the others have the high half 3; adding 6 to the low half
  // carries into bit 4 for 10 to 15, which weeds out what is not 0 to 9.
  const bool form = (word & kColonBytes) == (':' * kEachByte & kColonBytes) &&
                    (digits & 0xF0 * kEachByte) == ('0' * kEachByte & ~kColonBytes) &&
                    (((digits & 0x0F * kEachByte) + 6 * kEachByte) & 0xF0 * kEachByte) == 0;
  if (!form) return slow();
  // Character i sits at bit 8 * i of the word, which takes a little-endian load. For 09:05:30 the
  // pairs are 9, 5 and 30: 32400 + 300 + 30 = 32730.
  const auto pair = [&](int at) {
    return static_cast<std::int32_t>(((word >> (8 * at)) & 0xF) * 10 +
                                     ((word >> (8 * at + 8)) & 0xF));
  };
  const std::int32_t hour = pair(0);
  const std::int32_t minute = pair(3);
  const std::int32_t second = pair(6);
  if (hour > 23 || minute > 59 || second > 59) return -1;
  return hour * 3600 + minute * 60 + second;
}

void MergeGroups(GroupTotals& to, GroupTotals& from) {
  to.MergeFrom(from, [](CallTotals& total, const CallTotals& part) { total.Add(part); });
}

}  // namespace

bool TrafficTotals::Add(const CountedCall& call, const RecordPlace& place, CallSpan& span) {
  // An invalid record counts here too, so the totals by section and group include it while the
  // hours and days do not; span is then left as it was.
  CountFigures(call, place);
  const std::int64_t start = StartOf(call.date, call.time);
  if (start == kNoStart) {
    ++invalid_count_;
    KeepInvalid(call, place);
    return false;
  }
  CountStart(start, call.duration);
  span = {start, call.duration};
  return true;
}

void TrafficTotals::AddStarted(const CountedCall& call, std::int64_t start,
                               const RecordPlace& place) {
  CountFigures(call, place);
  CountStart(start, call.duration);
}

void TrafficTotals::CountFigures(const CountedCall& call, const RecordPlace& place) {
  all_.Add(call.duration, call.units);
  // Sections grow on demand: index 3 on an empty list makes four entries, and those skipped stay
  // zero.
  if (sections_.size() <= place.section_index) sections_.resize(place.section_index + 1);
  sections_[place.section_index].Add(call.duration, call.units);
  // A few dozen trunk groups stay in the caches: their tables need no
  // fetching ahead.
  outgoing_[call.outgoing].Add(call.duration, call.units);
  incoming_[call.incoming].Add(call.duration, call.units);
}

void TrafficTotals::CountStart(std::int64_t start, std::uint64_t duration) {
  first_start_ = std::min(first_start_, start);
  last_start_ = std::max(last_start_, start);
  const std::int64_t day = FloorDiv(start, kSecondsPerDay);
  const std::int64_t second = start - day * kSecondsPerDay;
  const auto hour = static_cast<std::size_t>(second / kSecondsPerHour);
  ++hour_calls_[hour];
  DayTraffic& traffic =
      cached_traffic_ != nullptr && cached_day_ == day ? *cached_traffic_ : Day(day);
  ++traffic.calls_started;
  // Most calls end in the clock hour they started in.
  if (static_cast<std::uint64_t>(second % kSecondsPerHour) + duration <= kSecondsPerHour) {
    hour_seconds_[hour] += duration;
    traffic.seconds[hour] += duration;
  } else {
    // A call of 90 s from 10:59:30 gives 3570 + 90 = 3660 > 3600, so it is split: 30 s to hour 10
    // and 60 s to hour 11.
    AddSeconds(start, duration);
  }
}

std::int64_t TrafficTotals::DayStart(std::string_view date) {
  if (!cached_ || !SameText(date, cached_date_)) {
    // A date that does not parse is cached as well, as kNoStart, so a run of such records parses
    // it once.
    cached_date_ = date;
    const std::optional<std::int32_t> day = DayNumber(date);
    cached_day_start_ = day ? std::int64_t{*day} * kSecondsPerDay : kNoStart;
    cached_ = true;
  }
  return cached_day_start_;
}

std::int64_t TrafficTotals::StartOf(std::string_view date, std::string_view time) {
  const std::int64_t day_start = DayStart(date);
  const std::int32_t second = QuickSecondOfDay(time);
  // Must come before the sum: kNoStart plus a second would no longer compare equal to kNoStart.
  if (day_start == kNoStart || second < 0) return kNoStart;
  return day_start + second;
}

// A call's seconds count in every clock hour, and every day, it spans.
void TrafficTotals::AddSeconds(std::int64_t start, std::uint64_t duration) {
  const std::int64_t end = start + static_cast<std::int64_t>(duration);
  for (std::int64_t at = start; at < end;) {
    const std::int64_t hour_start = FloorDiv(at, kSecondsPerHour) * kSecondsPerHour;
    // Each step ends at the next full hour or the end of the call: 3600 s from 23:30 give 1800 to
    // hour 23 and 1800 to hour 0 of the next day.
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
    // Entries of a std::map stay where they are when others are added, so the pointer holds while
    // days_ grows.
    cached_traffic_ = &days_[static_cast<std::int32_t>(day)];
    cached_day_ = day;
  }
  return *cached_traffic_;
}

void TrafficTotals::KeepInvalid(const CountedCall& call, const RecordPlace& place) {
  // Cut back now and then: a worker's records come in runs of the input's
  // order, but the runs of all workers interleave.
  if (invalid_.size() == 2 * kListedInvalid) KeepFirst(invalid_, kListedInvalid);
  // With exactly 100 kept, a record behind the last of them cannot be listed and is dropped; an
  // earlier one is added, and the list may then grow to 200 before the next cut.
  if (invalid_.size() == kListedInvalid) {
    const InvalidRecord& last = *std::max_element(invalid_.begin(), invalid_.end(), ComesBefore);
    if (!PlaceBefore(place, last.place)) return;
  }
  invalid_.push_back({place, std::string(call.date), std::string(call.time),
                      std::string(call.calling), std::string(call.called), call.duration,
                      call.units});
}

std::vector<InvalidRecord> TrafficTotals::ListedInvalid() const {
  std::vector<InvalidRecord> records = invalid_;
  KeepFirst(records, kListedInvalid);
  return records;
}

void TrafficTotals::Merge(TrafficTotals& other) {
  all_.Add(other.all_);
  invalid_count_ += other.invalid_count_;
  invalid_.insert(invalid_.end(), other.invalid_.begin(), other.invalid_.end());
  // A record among the first 100 of the run is among the first 100 of its own worker, so cutting
  // after each merge loses none.
  KeepFirst(invalid_, kListedInvalid);
  first_start_ = std::min(first_start_, other.first_start_);
  last_start_ = std::max(last_start_, other.last_start_);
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
  MergeGroups(outgoing_, other.outgoing_);
  MergeGroups(incoming_, other.incoming_);
}

void TrafficTotals::MergeAll(std::span<TrafficTotals* const> others) {
  for (TrafficTotals* other : others) {
    // The others must not include this object, since each one is reset once merged, which also
    // drops its tables before the next.
    Merge(*other);
    *other = TrafficTotals();
  }
}

}  // namespace varnel
