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

// The second of the day of a record's clock, when its text is of the form
// HH:MM:SS and a valid time of day; -1 for any other.
std::int32_t ClockSecond(std::span<const std::uint8_t, kClockSize> bytes) {
  if (bytes[0] > 23 || bytes[1] > 59 || bytes[2] > 59) return -1;
  return bytes[0] * 3600 + bytes[1] * 60 + bytes[2];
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
  Encoder(NumberTotals& calling, NumberTotals& called, ConcurrentCalls& concurrent,
          bool count_trunks)
      : calling_(calling), called_(called), concurrent_(concurrent) {
    if (count_trunks) trunks_.emplace();
  }

  void Encode(const RecordRun& run, RecordBuffer&) override {
    if (run.form == RecordRun::Form::kDecoded) {
      for (const DecodedRecord& record : run.decoded) Count(record.values, record.place);
      return;
    }
    run.ForEachRecord([&](CallRecord record, std::string_view date_text, const RecordPlace& place) {
      if (CountQuickly(record, date_text, run.area_code, place)) return;
      VisitCallFields(record, date_text, run.area_code, fields_);
      Count(fields_.call(), place);
    });
  }

  // Hands on the numbers and changes still gathered; what the encoder counted in itself
  // stays for the merge.
  TrafficTotals& Flush() {
    calling_.Flush();
    called_.Flush();
    concurrent_.Flush();
    return totals_;
  }
  // What the encoder counted in itself, before the merge.
  const TrafficTotals& totals() const { return totals_; }
  // The calls of each trunk group, when the run counts them.
  TrunkCalls* trunks() { return trunks_ ? &*trunks_ : nullptr; }

 private:
  void Count(const RecordValues& values, const RecordPlace& place) {
    Count({values[FieldId::kDate].Text(), values[FieldId::kTime].Text(),
           values[FieldId::kCallingNumber].Text(), values[FieldId::kCalledNumber].Text(),
           values[FieldId::kDuration].Number(), values[FieldId::kUnits].Number(),
           GroupOf(values[FieldId::kOutgoingGroup]), GroupOf(values[FieldId::kIncomingGroup])},
          place);
  }
  void Count(const CountedCall& call, const RecordPlace& place) {
    calling_.Add(call.calling, call.duration, call.units);
    called_.Add(call.called, call.duration, call.units);
    CallSpan span;
    if (totals_.Add(call, place, span)) {
      concurrent_.Add(span);
      CountTrunks(call, span.start);
    }
  }

  // The call's outgoing and incoming group; an id of 0 for none.
  static std::array<TrunkGroup, 2> TrunkGroupsOf(const CountedCall& call) {
    return {TrunkGroup{TrunkDirection::kOutgoing, static_cast<std::uint16_t>(call.outgoing.id())},
            TrunkGroup{TrunkDirection::kIncoming, static_cast<std::uint16_t>(call.incoming.id())}};
  }

  // A call with a valid start counts for each of its groups.
  void CountTrunks(const CountedCall& call, std::int64_t start) {
    if (!trunks_) return;
    // A record's duration fits 32 bits: its milliseconds do.
    const auto duration = static_cast<std::uint32_t>(call.duration);
    for (const TrunkGroup group : TrunkGroupsOf(call)) {
      if (group.id != 0) trunks_->Add(group, start, duration);
    }
  }

  // Counts a record of plain short numbers and a valid date and time, as
  // nearly every one is, straight from its bytes: its texts would only be
  // read back. False, with nothing counted, for any other record.
  bool CountQuickly(CallRecord record, std::string_view date_text, AreaCodeOption area_code,
                    const RecordPlace& place) {
    const std::uint64_t calling =
        area_code.on ? 0
                     : ShortKeyOfDigits(record.subspan<kCallingNumberOffset, kCallingNumberSize>());
    const std::uint64_t called =
        ShortKeyOfDigits(record.subspan<kCalledNumberOffset, kCalledNumberSize>());
    const std::int32_t second = ClockSecond(record.subspan<kClockOffset, kClockSize>());
    if (calling == 0 || called == 0 || second < 0) return false;
    const std::int64_t day_start = totals_.DayStart(date_text);
    if (day_start == TrafficTotals::kNoStart) return false;
    quick_.Visit(record);
    const CountedCall& call = quick_.call();
    // Asked for while the numbers are counted: with thousands of groups
    // their places would be waited for.
    if (trunks_) {
      for (const TrunkGroup group : TrunkGroupsOf(call)) {
        if (group.id != 0) trunks_->PrefetchPlace(group);
      }
    }
    calling_.AddShort(calling, static_cast<std::uint32_t>(call.duration),
                      static_cast<std::uint32_t>(call.units));
    called_.AddShort(called, static_cast<std::uint32_t>(call.duration),
                     static_cast<std::uint32_t>(call.units));
    const std::int64_t start = day_start + second;
    totals_.AddStarted(call, start, place);
    concurrent_.Add({start, call.duration});
    CountTrunks(call, start);
    return true;
  }

  CallFields fields_;
  CallFigures quick_;
  TrafficTotals totals_;
  NumberCounter calling_;
  NumberCounter called_;
  ConcurrentCalls::Counter concurrent_;
  std::optional<TrunkCalls> trunks_;
};

ReportConsumer::ReportConsumer(ReportTargets targets, std::optional<TrunkTargets> trunks)
    : targets_(std::move(targets)), trunks_(std::move(trunks)) {
  if (targets_.filter) log_.notes.push_back({"Filter", FilterText(*targets_.filter)});
  if (targets_.area_code) log_.notes.push_back({"Area code", *targets_.area_code});
  if (trunks_ && !trunks_->circuits_path.empty()) {
    log_.notes.push_back({"Installed circuits", trunks_->circuits_path});
  }
}

ReportConsumer::~ReportConsumer() = default;

RecordEncoder& ReportConsumer::NewEncoder() {
  encoders_.push_back(
      std::make_unique<Encoder>(calling_, called_, concurrent_, trunks_.has_value()));
  return *encoders_.back();
}

Status ReportConsumer::StartFile(const ConsumedFile& file) {
  log_.files.emplace_back(file.listed_name);
  return Status::Ok();
}

Status ReportConsumer::StartSection(std::string_view tag, std::string_view date_text) {
  log_.sections.push_back({std::string(tag), std::string(date_text), {}});
  return Status::Ok();
}

// The trunk figures and their file take the longest: they are worked out
// from the start, beside the rest. Every file is written before any is
// delivered, so that none replaces an old one when another cannot be
// written.
Status ReportConsumer::Prepare(const std::function<bool()>& /*stop_requested*/) {
  prepared_ = true;
  std::optional<TrunkFigures> trunks;
  Status trunks_status;
  std::jthread trunks_writer;
  if (trunks_) {
    std::vector<TrunkCalls*> trunk_parts;
    std::optional<std::int64_t> first_start;
    std::optional<std::int64_t> last_start;
    for (const std::unique_ptr<Encoder>& encoder : encoders_) {
      trunk_parts.push_back(encoder->trunks());
      const TrafficTotals& counted = encoder->totals();
      if (!counted.first_start()) continue;
      first_start = std::min(first_start.value_or(*counted.first_start()), *counted.first_start());
      last_start = std::max(last_start.value_or(*counted.last_start()), *counted.last_start());
    }
    trunks_writer = std::jthread([&, trunk_parts, days = DaysCovered(first_start, last_start)] {
      trunks = MakeTrunkFigures(trunk_parts, days, trunks_->circuits);
      if (trunks_->csv_path.empty()) return;
      trunks_status = WriteWholeFile(
          trunks_->csv_path, [&](const auto& write) { WriteTrunksCsv(*trunks, write); },
          &trunks_file_);
    });
  }
  TrafficTotals totals;
  std::vector<TrafficTotals*> parts;
  for (const std::unique_ptr<Encoder>& encoder : encoders_) parts.push_back(&encoder->Flush());
  // The totals file is written beside the figures and the page too: the run
  // waits for the longest alone.
  Status totals_status;
  std::jthread totals_writer;
  if (!targets_.totals_path.empty()) {
    totals_writer = std::jthread([&] {
      totals_status = WriteWholeFile(
          targets_.totals_path, [&](const auto& write) { WriteTotalsCsv(calling_, write); },
          &totals_file_);
    });
  }
  totals.MergeAll(parts);
  figures_ = MakeFigures({totals, calling_, called_, concurrent_}, std::move(log_));
  if (trunks_writer.joinable()) trunks_writer.join();
  figures_.trunks = std::move(trunks);
  figures_.flags = targets_.flags;
  Status status;
  if (!targets_.report_path.empty()) {
    status = WriteWholeFile(
        targets_.report_path, [&](const auto& write) { write(RenderReport(figures_)); },
        &report_file_);
  }
  if (totals_writer.joinable()) totals_writer.join();
  for (const Status* written : {&totals_status, &trunks_status}) {
    if (!written->ok()) return *written;
  }
  return status;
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
