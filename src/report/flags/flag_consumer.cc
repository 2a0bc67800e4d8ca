// Feeds each worker's records to the rules, straight from their bytes where
// it can, and delivers the findings.
#include "report/flags/flag_consumer.h"

#include <algorithm>
#include <array>

#include "billing/field_decoders.h"
#include "billing/record_decode.h"
#include "output/call_moment.h"
#include "output/output_file.h"
#include "report/clock_second.h"
#include "report/flags/flags_csv.h"
#include "report/number_key.h"

namespace varnel {
namespace {

// The first second of a date text's day, none for no calendar date; kept
// for the last text asked, as a section's records share theirs.
class DayStarts {
 public:
  // Keeps one answer: the text is parsed again only when it differs from the last one, and a text
  // that is no date is remembered as none too.
  std::optional<std::int64_t> Of(std::string_view date) {
    if (!known_ || date != text_) {
      text_.assign(date);
      const std::optional<std::int32_t> day = DayNumber(date);
      start_ = day ? std::optional(std::int64_t{*day} * kSecondsPerDay) : std::nullopt;
      known_ = true;
    }
    return start_;
  }

 private:
  // Tells the empty text_ of a fresh object from an empty text that was really asked.
  bool known_ = false;
  std::string text_;
  std::optional<std::int64_t> start_;
};

}  // namespace

// Keeps its own counter for each exchange, so the lock in RulesOf is taken only when it first
// meets an exchange, not for each record.
class FlagConsumer::Encoder final : public RecordEncoder {
 public:
  explicit Encoder(FlagConsumer& consumer) : consumer_(consumer) { CounterOf(0); }

  // A decoded run names the exchange and file in each record; a run of raw bytes has one exchange,
  // area code and file for all its records.
  void Encode(const RecordRun& run, RecordBuffer&) override {
    if (run.form == RecordRun::Form::kDecoded) {
      for (const DecodedRecord& record : run.decoded) {
        Count(CounterOf(record.place.exchange), record);
      }
      return;
    }
    FlagRules::Counter& counter = CounterOf(run.exchange);
    // The run's records share two dates at most: their days are found once.
    const std::optional<std::int64_t> day_starts[] = {day_starts_.Of(run.date->For(false)),
                                                      DayStarts().Of(run.date->For(true))};
    run.ForEachSection([&](std::span<const std::uint8_t> records,
                           std::span<const std::uint8_t> takes_day_before, const RecordPlace&) {
      for (std::size_t i = 0; i < takes_day_before.size(); ++i) {
        // A nonzero byte picks the second date, For(true). A date that is none drops only the
        // records that take it.
        const std::optional<std::int64_t>& day_start = day_starts[takes_day_before[i] != 0 ? 1 : 0];
        if (!day_start) continue;
        Count(counter, CallRecord(records.data() + i * kRecordSize, kRecordSize), *day_start,
              run.area_code, run.file_index);
      }
    });
  }

 private:
  FlagRules::Counter& CounterOf(std::uint32_t exchange) {
    if (exchange < counters_.size() && counters_[exchange] != nullptr) return *counters_[exchange];
    // Numbers skipped over stay null until met: with one slot, exchange 2 grows the table to three
    // and leaves slot 1 null.
    if (exchange >= counters_.size()) counters_.resize(exchange + 1);
    counters_[exchange] = &consumer_.RulesOf(exchange).NewCounter();
    return *counters_[exchange];
  }

  static void Count(FlagRules::Counter& counter, const DecodedRecord& record) {
    const RecordValues& values = record.values;
    const std::optional<std::int64_t> start =
        CallStart(values[FieldId::kDate].Text(), values[FieldId::kTime].Text());
    if (!start) return;
    counter.Add({values[FieldId::kCallingNumber].Text(), values[FieldId::kCalledNumber].Text(),
                 *start, static_cast<std::uint32_t>(values[FieldId::kDuration].Number()),
                 static_cast<std::uint32_t>(values[FieldId::kUnits].Number()),
                 record.place.file_index});
  }

  // The key given to AddShort must equal what LineOf makes of the same number's text, or one
  // line's calls would be split over two lines.
  void Count(FlagRules::Counter& counter, CallRecord record, std::int64_t day_start,
             AreaCodeOption area_code, std::uint32_t file_index) {
    const std::int32_t second = ClockSecond(record.subspan<kClockOffset, kClockSize>());
    if (second < 0) return;
    const std::uint32_t duration =
        RoundedSeconds(DecodeCount(record.subspan<kDurationOffset, kCountSize>()));
    const std::uint32_t units = DecodeCount(record.subspan<kUnitsOffset, kCountSize>());
    // The alternate count stands in only for zero: 0 and 12 count as 12, 3 and 12 as 3.
    const std::uint32_t counted =
        units != 0 ? units : DecodeCount(record.subspan<kAlternateUnitsOffset, kCountSize>());
    const auto calling = record.subspan<kCallingNumberOffset, kCallingNumberSize>();
    // The key is made from the record's own digits, so with the area code on it could name another
    // line than the prefixed number; 0 sends the record to the text path.
    const std::uint64_t key = area_code.on ? 0 : ShortKeyOfDigits(calling);
    if (key != 0) {
      counter.AddShort(key, record.subspan<kCalledNumberOffset, kCalledNumberSize>(), day_start,
                       second, duration, counted, file_index);
      return;
    }
    // A number the key does not hold, or one behind the area code: its text.
    std::array<char, kMaxDigits> digits;
    std::string_view number(digits.data(), DecodeDigits(calling, digits));
    if (area_code.on && AreaCodeApplies(number)) {
      // `number` still views `digits` while it is appended, and views prefixed_ only afterwards;
      // that view holds until the next record rebuilds prefixed_.
      prefixed_.assign(area_code.code);
      prefixed_.append(number);
      number = prefixed_;
    }
    std::array<char, kMaxDigits> called;
    const std::size_t called_size =
        DecodeDigits(record.subspan<kCalledNumberOffset, kCalledNumberSize>(), called);
    counter.Add({number, std::string_view(called.data(), called_size), day_start + second, duration,
                 counted, file_index});
  }

  FlagConsumer& consumer_;
  // By exchange number; none for an exchange whose records the encoder has
  // not met.
  std::vector<FlagRules::Counter*> counters_;
  // Holds the For(false) date from run to run; the other date goes through a temporary, so it does
  // not push this one out.
  DayStarts day_starts_;
  std::string prefixed_;
};

FlagConsumer::FlagConsumer(FlagOptions options, std::string csv_path, LineHistory* history)
    : options_(std::move(options)), csv_path_(std::move(csv_path)), history_(history) {
  // Exchange 0 is there from the start, so findings() has an element before Prepare and the count
  // there is at least 1.
  rules_.emplace_back(options_);
  findings_.emplace_back();
}

// Defined here, where Encoder is complete, as the unique_ptrs to it need.
FlagConsumer::~FlagConsumer() = default;

// Takes no lock on encoders_, so calls must not overlap. The reference outlasts growth of the
// vector, which moves only the pointers.
RecordEncoder& FlagConsumer::NewEncoder() {
  encoders_.push_back(std::make_unique<Encoder>(*this));
  return *encoders_.back();
}

FlagRules& FlagConsumer::RulesOf(std::uint32_t exchange) {
  // The lock covers both the growth and the lookup, since another worker may be adding rules at
  // the same time.
  const std::lock_guard lock(rules_mutex_);
  while (rules_.size() <= exchange) rules_.emplace_back(options_);
  return rules_[exchange];
}

Status FlagConsumer::StartFile(const ConsumedFile& file) {
  // Files of one exchange write the same slot again; a number no file has named yet keeps an empty
  // name.
  if (exchanges_.size() <= file.exchange_index) exchanges_.resize(file.exchange_index + 1);
  exchanges_[file.exchange_index] = file.exchange;
  return Status::Ok();
}

Status FlagConsumer::Prepare(const std::function<bool()>& /*stop_requested*/) {
  // Judging empties the counters' call logs, so it cannot be repeated; this mark keeps Finish from
  // a second pass. The encoders must have finished before it starts.
  prepared_ = true;
  // Either may be longer: with one set of rules and three names the count is 3, and RulesOf(2)
  // makes the two missing sets.
  const std::size_t count = std::max(rules_.size(), exchanges_.size());
  RulesOf(static_cast<std::uint32_t>(count - 1));
  exchanges_.resize(count);
  while (findings_.size() < count) findings_.emplace_back();
  // One team of threads for the judging, the merge and the rows.
  WorkTeam team;
  for (std::size_t e = 0; e < count; ++e) {
    // The lookup by name wins over the single history; a null history leaves above_baseline only
    // the run's own days.
    LineHistory* history = histories_ ? histories_(exchanges_[e]) : history_;
    if (Status status = rules_[e].Judge(history, &findings_[e], &team); !status.ok()) {
      return status;
    }
  }
  if (csv_path_.empty()) return Status::Ok();
  return WriteWholeFile(
      csv_path_,
      [&](const auto& write) {
        if (count == 1) return WriteFlagsCsv(findings_[0].findings, write, &team);
        std::vector<ExchangeFindings> rows;
        // The rows point into findings_, which must stay unchanged until the writing is done.
        for (std::size_t e = 0; e < count; ++e) rows.push_back({exchanges_[e], &findings_[e]});
        WriteExchangeFlagsCsv(rows, write, &team);
      },
      &file_);
}

Status FlagConsumer::Finish() {
  if (!prepared_) {
    // The empty function is harmless, as Prepare does not use its argument.
    if (Status prepared = Prepare({}); !prepared.ok()) {
      Abandon();
      return prepared;
    }
  }
  // Without a CSV path no file was made, and there is nothing to deliver.
  if (file_ == nullptr) return Status::Ok();
  return file_->Commit(platform::AtomicFile::Sync::kNone);
}

}  // namespace varnel
