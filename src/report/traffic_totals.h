// TrafficTotals, what each worker counts of the records besides their
// numbers and calls in progress, merged once the run is over.
#ifndef VARNEL_REPORT_TRAFFIC_TOTALS_H_
#define VARNEL_REPORT_TRAFFIC_TOTALS_H_

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "output/record_consumer.h"
#include "report/number_totals.h"

namespace varnel {

// A trunk group id, 1 to 65535, or 0 for a record without one; stored one
// higher so that 0 marks a free slot.
struct GroupKey {
  std::uint32_t stored = 0;
  bool empty_slot() const { return stored == 0; }
  std::uint32_t id() const { return stored - 1; }
  friend bool operator==(const GroupKey&, const GroupKey&) = default;
};

struct GroupKeyHash {
  std::uint64_t operator()(const GroupKey& key) const {
    return key.stored * 0x9E3779B97F4A7C15u >> 20;
  }
};

using GroupTotals = FlatMap<GroupKey, CallTotals, GroupKeyHash>;

// What the report counts of one record: the texts its line shows, whether
// they come from the decoded slots or straight from the record's bytes.
struct CountedCall {
  std::string_view date;
  std::string_view time;
  std::string_view calling;
  std::string_view called;
  std::uint64_t duration = 0;
  std::uint64_t units = 0;
  GroupKey outgoing;
  GroupKey incoming;
};

// When a call started, in seconds since 1970/01/01 00:00:00, and how long it
// took.
struct CallSpan {
  std::int64_t start = 0;
  std::uint64_t duration = 0;
};

// A record whose date or time is no valid one, as the report lists it.
struct InvalidRecord {
  RecordPlace place;
  std::string date;
  std::string time;
  std::string calling;
  std::string called;
  std::uint64_t duration = 0;
  std::uint64_t units = 0;
};

// The call seconds of one day, by clock hour, and the calls that started on it.
struct DayTraffic {
  std::uint64_t calls_started = 0;
  std::array<std::uint64_t, 24> seconds{};
};

// What the report counts of the records besides their numbers and calls in
// progress, kept per worker and merged at the end: the memory grows with the
// trunk groups, sections and days, never with the records.
class TrafficTotals {
 public:
  // The invalid records listed by name, the first ones of the run.
  static constexpr std::size_t kListedInvalid = 100;

  // For a record whose date or time is no valid one.
  static constexpr std::int64_t kNoStart = std::numeric_limits<std::int64_t>::min();

  // Counts one record; sets its span and gives true when its date and time
  // are valid.
  bool Add(const CountedCall& call, const RecordPlace& place, CallSpan& span);
  // Counts a record whose valid start is known already, from the bytes; the
  // texts of `call` are not read.
  void AddStarted(const CountedCall& call, std::int64_t start, const RecordPlace& place);
  // The first second of the day of a date text, kNoStart for no valid date.
  std::int64_t DayStart(std::string_view date);
  // Takes over what the others counted and leaves them empty.
  void MergeAll(std::span<TrafficTotals* const> others);

  const CallTotals& all() const { return all_; }
  std::uint64_t invalid_count() const { return invalid_count_; }
  // The first invalid records in the order of the input.
  std::vector<InvalidRecord> ListedInvalid() const;
  std::optional<std::int64_t> first_start() const { return StartOrNone(first_start_); }
  std::optional<std::int64_t> last_start() const { return StartOrNone(last_start_); }
  const std::array<std::uint64_t, 24>& hour_calls() const { return hour_calls_; }
  const std::array<std::uint64_t, 24>& hour_seconds() const { return hour_seconds_; }
  const std::map<std::int32_t, DayTraffic>& days() const { return days_; }
  // By section index; a section without records may lie past the end.
  const std::vector<CallTotals>& sections() const { return sections_; }
  const GroupTotals& outgoing() const { return outgoing_; }
  const GroupTotals& incoming() const { return incoming_; }

 private:
  static std::optional<std::int64_t> StartOrNone(std::int64_t start) {
    return start == kNoStart || start == kNoneYet ? std::nullopt : std::optional(start);
  }
  static constexpr std::int64_t kNoneYet = std::numeric_limits<std::int64_t>::max();

  void CountFigures(const CountedCall& call, const RecordPlace& place);
  void CountStart(std::int64_t start, std::uint64_t duration);
  std::int64_t StartOf(std::string_view date, std::string_view time);
  void AddSeconds(std::int64_t start, std::uint64_t duration);
  DayTraffic& Day(std::int64_t day);
  void KeepInvalid(const CountedCall& call, const RecordPlace& place);
  void Merge(TrafficTotals& other);

  CallTotals all_;
  std::uint64_t invalid_count_ = 0;
  std::vector<InvalidRecord> invalid_;
  // kNoneYet and kNoStart until a valid record comes.
  std::int64_t first_start_ = kNoneYet;
  std::int64_t last_start_ = kNoStart;
  std::array<std::uint64_t, 24> hour_calls_{};
  std::array<std::uint64_t, 24> hour_seconds_{};
  std::map<std::int32_t, DayTraffic> days_;
  // The day of the last record and of its date text: the records of a
  // section share them nearly always.
  std::string cached_date_;
  bool cached_ = false;
  std::int64_t cached_day_start_ = kNoStart;
  std::int64_t cached_day_ = 0;
  DayTraffic* cached_traffic_ = nullptr;
  std::vector<CallTotals> sections_;
  GroupTotals outgoing_;
  GroupTotals incoming_;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_TRAFFIC_TOTALS_H_
