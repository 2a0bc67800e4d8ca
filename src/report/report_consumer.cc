// The report consumer: its encoders' counting on the workers, and the totals,
// trunks and report files written whole before any is delivered.
#include "report/report_consumer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "billing/record_decode.h"
#include "output/output_file.h"
#include "report/clock_second.h"
#include "report/html_report.h"
#include "report/totals_csv.h"
#include "report/trunks/trunk_figures.h"
#include "report/trunks/trunks_csv.h"

namespace varnel {
namespace {

GroupKey GroupOf(const SlotValue& slot) {
  return {static_cast<std::uint32_t>(slot.IsNumber() ? slot.Number() + 1 : 1)};
}

GroupKey GroupOf(std::optional<std::uint16_t> group_id) {
  return {group_id ? std::uint32_t{*group_id} + 1 : 1};
}

// Gathers the counts and trunk groups of a record from VisitCallFields, and
// none of its texts.
class CallFigures {
 public:
  void Visit(CallRecord record) { VisitCallFields(record, {}, {}, *this); }
  void Date(std::string_view) {}
  void Time(std::span<const std::uint8_t, kClockSize>) {}
  void CallingNumber(std::span<const std::uint8_t, kCallingNumberSize>, AreaCodeOption) {}
  void CalledNumber(std::span<const std::uint8_t, kCalledNumberSize>) {}
  void Count(FieldId id, std::uint32_t value) {
    if (id == FieldId::kDuration) call_.duration = value;
    if (id == FieldId::kUnits) call_.units = value;
  }
  void Group(FieldId id, std::optional<std::uint16_t> group_id) {
    (id == FieldId::kOutgoingGroup ? call_.outgoing : call_.incoming) = GroupOf(group_id);
  }

  const CountedCall& call() const { return call_; }

 protected:
  CountedCall call_;
};

// Gathers what the report counts from VisitCallFields, the texts as the line
// shows them too, without filling the slots.
class CallFields : public CallFigures {
 public:
  void Date(std::string_view text) { call_.date = text; }
  void Time(std::span<const std::uint8_t, kClockSize> bytes) {
    call_.time = {time_.data(), DecodeClock(bytes, time_)};
  }
  void CallingNumber(std::span<const std::uint8_t, kCallingNumberSize> bytes,
                     AreaCodeOption area_code) {
    call_.calling = {calling_.data(), DecodeDigits(bytes, calling_)};
    if (area_code.on && AreaCodeApplies(call_.calling)) {
      prefixed_.assign(area_code.code);
      prefixed_.append(call_.calling);
      call_.calling = prefixed_;
    }
  }
  void CalledNumber(std::span<const std::uint8_t, kCalledNumberSize> bytes) {
    call_.called = {called_.data(), DecodeDigits(bytes, called_)};
  }

 private:
  // The decoders write here, in place: a text returned and copied would wait
  // for their single-character writes to land.
  std::array<char, kMaxClock> time_;
  std::array<char, kMaxDigits> calling_;
  std::array<char, kMaxDigits> called_;
  // Kept from one record to the next, so that prefixing allocates once.
  std::string prefixed_;
};

}  // namespace

class ReportConsumer::Encoder final : public RecordEncoder {
 public:
  // What an encoder counts of one exchange's records: the numbers and
  // changes on their way into the shared tables, and the rest in itself.
  struct Side {
    Side(SharedCounts& counts, bool count_trunks)
        : calling(counts.calling), called(counts.called), concurrent(counts.concurrent) {
      if (count_trunks) trunks.emplace();
    }
    TrafficTotals totals;
    NumberCounter calling;
    NumberCounter called;
    ConcurrentCalls::Counter concurrent;
    std::optional<TrunkCalls> trunks;
  };

  explicit Encoder(ReportConsumer& consumer) : consumer_(consumer) { SideOf(0); }

  void Encode(const RecordRun& run, RecordBuffer&) override {
    if (run.form == RecordRun::Form::kDecoded) {
      for (const DecodedRecord& record : run.decoded) {
        Count(SideOf(record.place.exchange), record.values, record.place);
      }
      return;
    }
    Side& side = SideOf(run.exchange);
    run.ForEachRecord([&](CallRecord record, std::string_view date_text, const RecordPlace& place) {
      if (CountQuickly(side, record, date_text, run.area_code, place)) return;
      VisitCallFields(record, date_text, run.area_code, fields_);
      Count(side, fields_.call(), place);
    });
  }

  // Hands on the numbers and changes still gathered; what the encoder
  // counted in itself stays for the merge.
  void Flush() {
    for (const std::unique_ptr<Side>& side : sides_) {
      if (side == nullptr) continue;
      side->calling.Flush();
      side->called.Flush();
      side->concurrent.Flush();
    }
  }
  // What the encoder counted of the exchange numbered `exchange`; none when
  // it met none of its records.
  Side* side(std::uint32_t exchange) {
    return exchange < sides_.size() ? sides_[exchange].get() : nullptr;
  }

 private:
  Side& SideOf(std::uint32_t exchange) {
    if (exchange < sides_.size() && sides_[exchange] != nullptr) return *sides_[exchange];
    if (exchange >= sides_.size()) sides_.resize(exchange + 1);
    sides_[exchange] =
        std::make_unique<Side>(consumer_.CountsOf(exchange), consumer_.trunks_.has_value());
    return *sides_[exchange];
  }

  static void Count(Side& side, const RecordValues& values, const RecordPlace& place) {
    Count(side,
          {values[FieldId::kDate].Text(), values[FieldId::kTime].Text(),
           values[FieldId::kCallingNumber].Text(), values[FieldId::kCalledNumber].Text(),
           values[FieldId::kDuration].Number(), values[FieldId::kUnits].Number(),
           GroupOf(values[FieldId::kOutgoingGroup]), GroupOf(values[FieldId::kIncomingGroup])},
          place);
  }
  static void Count(Side& side, const CountedCall& call, const RecordPlace& place) {
    side.calling.Add(call.calling, call.duration, call.units);
    side.called.Add(call.called, call.duration, call.units);
    CallSpan span;
    if (side.totals.Add(call, place, span)) {
      side.concurrent.Add(span);
      CountTrunks(side, call, span.start);
    }
  }

  // The call's outgoing and incoming group; an id of 0 for none.
  static std::array<TrunkGroup, 2> TrunkGroupsOf(const CountedCall& call) {
    return {TrunkGroup{TrunkDirection::kOutgoing, static_cast<std::uint16_t>(call.outgoing.id())},
            TrunkGroup{TrunkDirection::kIncoming, static_cast<std::uint16_t>(call.incoming.id())}};
  }

  // A call with a valid start counts for each of its groups.
  static void CountTrunks(Side& side, const CountedCall& call, std::int64_t start) {
    if (!side.trunks) return;
    // A record's duration fits 32 bits: its milliseconds do.
    const auto duration = static_cast<std::uint32_t>(call.duration);
    for (const TrunkGroup group : TrunkGroupsOf(call)) {
      if (group.id != 0) side.trunks->Add(group, start, duration);
    }
  }

  // Counts a record of plain short numbers and a valid date and time, as
  // nearly every one is, straight from its bytes: its texts would only be
  // read back. False, with nothing counted, for any other record.
  bool CountQuickly(Side& side, CallRecord record, std::string_view date_text,
                    AreaCodeOption area_code, const RecordPlace& place) {
    const std::uint64_t calling =
        area_code.on ? 0
                     : ShortKeyOfDigits(record.subspan<kCallingNumberOffset, kCallingNumberSize>());
    const std::uint64_t called =
        ShortKeyOfDigits(record.subspan<kCalledNumberOffset, kCalledNumberSize>());
    const std::int32_t second = ClockSecond(record.subspan<kClockOffset, kClockSize>());
    if (calling == 0 || called == 0 || second < 0) return false;
    const std::int64_t day_start = side.totals.DayStart(date_text);
    if (day_start == TrafficTotals::kNoStart) return false;
    quick_.Visit(record);
    const CountedCall& call = quick_.call();
    // Asked for while the numbers are counted: with thousands of groups
    // their places would be waited for.
    if (side.trunks) {
      for (const TrunkGroup group : TrunkGroupsOf(call)) {
        if (group.id != 0) side.trunks->PrefetchPlace(group);
      }
    }
    side.calling.AddShort(calling, static_cast<std::uint32_t>(call.duration),
                          static_cast<std::uint32_t>(call.units));
    side.called.AddShort(called, static_cast<std::uint32_t>(call.duration),
                         static_cast<std::uint32_t>(call.units));
    const std::int64_t start = day_start + second;
    side.totals.AddStarted(call, start, place);
    side.concurrent.Add({start, call.duration});
    CountTrunks(side, call, start);
    return true;
  }

  ReportConsumer& consumer_;
  CallFields fields_;
  CallFigures quick_;
  // By exchange number; an exchange whose records the encoder has not met
  // has none.
  std::vector<std::unique_ptr<Side>> sides_;
};

ReportConsumer::ReportConsumer(ReportTargets targets, std::optional<TrunkTargets> trunks)
    : targets_(std::move(targets)), trunks_(std::move(trunks)) {
  if (targets_.filter) log_.notes.push_back({"Filter", FilterText(*targets_.filter)});
  if (targets_.area_code) log_.notes.push_back({"Area code", *targets_.area_code});
  if (trunks_ && !trunks_->circuits_path.empty()) {
    log_.notes.push_back({"Installed circuits", trunks_->circuits_path});
  }
  counts_.emplace_back();
}

ReportConsumer::~ReportConsumer() = default;

RecordEncoder& ReportConsumer::NewEncoder() {
  encoders_.push_back(std::make_unique<Encoder>(*this));
  return *encoders_.back();
}

ReportConsumer::SharedCounts& ReportConsumer::CountsOf(std::uint32_t exchange) {
  const std::lock_guard lock(counts_mutex_);
  while (counts_.size() <= exchange) counts_.emplace_back();
  return counts_[exchange];
}

Status ReportConsumer::StartFile(const ConsumedFile& file) {
  log_.files.emplace_back(file.listed_name);
  if (exchanges_.size() <= file.exchange_index) exchanges_.resize(file.exchange_index + 1);
  exchanges_[file.exchange_index] = file.exchange;
  exchange_ = file.exchange_index;
  return Status::Ok();
}

Status ReportConsumer::StartSection(std::string_view tag, std::string_view date_text) {
  log_.sections.push_back({std::string(tag), std::string(date_text), {}});
  section_exchanges_.push_back(exchange_);
  return Status::Ok();
}

// The calls of the exchange's groups, and the days its calls cover.
ReportConsumer::TrunkParts ReportConsumer::TrunkPartsOf(std::uint32_t exchange) {
  TrunkParts parts;
  std::optional<std::int64_t> first_start;
  std::optional<std::int64_t> last_start;
  for (const std::unique_ptr<Encoder>& encoder : encoders_) {
    Encoder::Side* side = encoder->side(exchange);
    if (side == nullptr) continue;
    parts.calls.push_back(&*side->trunks);
    const TrafficTotals& counted = side->totals;
    if (!counted.first_start()) continue;
    first_start = std::min(first_start.value_or(*counted.first_start()), *counted.first_start());
    last_start = std::max(last_start.value_or(*counted.last_start()), *counted.last_start());
  }
  parts.days = DaysCovered(first_start, last_start);
  return parts;
}

ReportFigures ReportConsumer::FiguresOf(std::uint32_t exchange, RunLog log) {
  TrafficTotals totals;
  std::vector<TrafficTotals*> parts;
  for (const std::unique_ptr<Encoder>& encoder : encoders_) {
    if (Encoder::Side* side = encoder->side(exchange)) parts.push_back(&side->totals);
  }
  totals.MergeAll(parts);
  const SharedCounts& counts = counts_[exchange];
  ReportFigures figures =
      MakeFigures({totals, counts.calling, counts.called, counts.concurrent}, std::move(log));
  // Each exchange's table lists its own sections.
  if (counts_.size() > 1) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < figures.sections.size(); ++i) {
      if (i < section_exchanges_.size() && section_exchanges_[i] != exchange) continue;
      figures.sections[kept++] = std::move(figures.sections[i]);
    }
    figures.sections.resize(kept);
  }
  return figures;
}

void ReportConsumer::NoteIdleListedGroups(std::span<const std::optional<TrunkFigures>> trunks) {
  const CircuitsList& list = trunks_->circuits;
  const bool named = list.by_exchange || trunks.size() > 1;
  for (std::size_t e = 0; e < trunks.size(); ++e) {
    for (const TrunkGroup& group : trunks[e]->listed_without_calls) {
      idle_listed_groups_.emplace_back(named ? exchanges_[e] : std::string(), group);
    }
  }
  // The groups of an exchange the run has no file of.
  for (const auto& [exchange, installed] : list.circuits) {
    if (!list.by_exchange ||
        std::find(exchanges_.begin(), exchanges_.end(), exchange) != exchanges_.end()) {
      continue;
    }
    for (const auto& listed : installed) idle_listed_groups_.emplace_back(exchange, listed.first);
  }
}

// The trunk figures and their file take the longest: they are worked out
// from the start, beside the rest. Every file is written before any is
// delivered, so that none replaces an old one when another cannot be
// written. A run of one exchange writes the files as one without exchanges
// does; a run of several, each exchange's rows in their order.
Status ReportConsumer::Prepare(const std::function<bool()>& /*stop_requested*/) {
  prepared_ = true;
  const std::size_t count = std::max(counts_.size(), exchanges_.size());
  CountsOf(static_cast<std::uint32_t>(count - 1));
  exchanges_.resize(count);
  std::vector<std::optional<TrunkFigures>> trunks(count);
  Status trunks_status;
  std::jthread trunks_writer;
  if (trunks_) trunks_writer = StartTrunks(trunks, trunks_status);
  for (const std::unique_ptr<Encoder>& encoder : encoders_) encoder->Flush();
  // The totals file is written beside the figures and the page too: the run
  // waits for the longest alone.
  Status totals_status;
  std::jthread totals_writer;
  if (!targets_.totals_path.empty()) totals_writer = StartTotals(totals_status);
  std::vector<ReportFigures> others;
  for (std::uint32_t e = 1; e < count; ++e) others.push_back(FiguresOf(e, log_));
  figures_ = FiguresOf(0, std::move(log_));
  if (trunks_writer.joinable()) trunks_writer.join();
  if (trunks_) NoteIdleListedGroups(trunks);
  figures_.trunks = std::move(trunks[0]);
  figures_.flags = targets_.flags;
  for (std::size_t e = 1; e < count; ++e) {
    others[e - 1].trunks = std::move(trunks[e]);
    if (targets_.exchange_flags) {
      others[e - 1].flags = targets_.exchange_flags(static_cast<std::uint32_t>(e));
    }
  }
  Status status;
  if (!targets_.report_path.empty()) status = WriteReport(others);
  if (totals_writer.joinable()) totals_writer.join();
  for (const Status* written : {&totals_status, &trunks_status}) {
    if (!written->ok()) return *written;
  }
  return status;
}

std::jthread ReportConsumer::StartTrunks(std::vector<std::optional<TrunkFigures>>& trunks,
                                         Status& status) {
  const std::size_t count = exchanges_.size();
  std::vector<TrunkParts> parts;
  for (std::uint32_t e = 0; e < count; ++e) parts.push_back(TrunkPartsOf(e));
  return std::jthread([this, count, &trunks, &status, parts = std::move(parts)] {
    for (std::size_t e = 0; e < count; ++e) {
      trunks[e] =
          MakeTrunkFigures(parts[e].calls, parts[e].days, trunks_->circuits.For(exchanges_[e]));
    }
    if (trunks_->csv_path.empty()) return;
    status = WriteWholeFile(
        trunks_->csv_path,
        [&](const auto& write) {
          if (count == 1) return WriteTrunksCsv(*trunks[0], write);
          std::vector<ExchangeTrunks> rows;
          for (std::size_t e = 0; e < count; ++e) rows.push_back({exchanges_[e], &*trunks[e]});
          WriteExchangeTrunksCsv(rows, write);
        },
        &trunks_file_);
  });
}

std::jthread ReportConsumer::StartTotals(Status& status) {
  return std::jthread([this, &status] {
    const std::size_t count = exchanges_.size();
    status = WriteWholeFile(
        targets_.totals_path,
        [&](const auto& write) {
          if (count == 1) return WriteTotalsCsv(counts_[0].calling, write);
          std::vector<ExchangeNumbers> numbers;
          for (std::size_t e = 0; e < count; ++e) {
            numbers.push_back({exchanges_[e], &counts_[e].calling});
          }
          WriteExchangeTotalsCsv(numbers, write);
        },
        &totals_file_);
  });
}

Status ReportConsumer::WriteReport(std::span<const ReportFigures> others) {
  return WriteWholeFile(
      targets_.report_path,
      [&](const auto& write) {
        if (others.empty()) return write(RenderReport(figures_));
        std::vector<ExchangeFigures> pages = {{exchanges_[0], &figures_}};
        for (std::size_t e = 1; e <= others.size(); ++e) {
          pages.push_back({exchanges_[e], &others[e - 1]});
        }
        write(RenderReport(pages));
      },
      &report_file_);
}

Status ReportConsumer::Finish() {
  if (!prepared_) {
    if (Status prepared = Prepare({}); !prepared.ok()) {
      Abandon();
      return prepared;
    }
  }
  for (OutputFile* file : {totals_file_.get(), trunks_file_.get(), report_file_.get()}) {
    if (file == nullptr) continue;
    if (Status status = file->Commit(platform::AtomicFile::Sync::kNone); !status.ok()) {
      return status;
    }
  }
  return Status::Ok();
}

void ReportConsumer::Abandon() {
  totals_file_.reset();
  trunks_file_.reset();
  report_file_.reset();
}

}  // namespace varnel
