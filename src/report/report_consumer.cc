#include "report/report_consumer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <thread>

#include "billing/record_decode.h"
#include "output/output_file.h"
#include "report/html_report.h"
#include "report/totals_csv.h"

namespace varnel {
namespace {

// Writes a file from pieces that `fill` hands to its writer, and brings it
// onto the disk under its temporary name for `*file`; Commit delivers it.
template <typename Fill>
Status WriteWhole(const std::string& path, Fill&& fill, std::unique_ptr<OutputFile>* file) {
  std::unique_ptr<OutputFile> written;
  if (Status status = OutputFile::Open(path, &written); !status.ok()) return status;
  fill([&](std::string_view text) { written->WriteText(text); });
  if (Status status = written->Finish(platform::AtomicFile::Sync::kFile); !status.ok()) {
    return status;
  }
  *file = std::move(written);
  return Status::Ok();
}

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
  Encoder(NumberTotals& calling, NumberTotals& called, ConcurrentCalls& concurrent)
      : calling_(calling), called_(called), concurrent_(concurrent) {}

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
    if (totals_.Add(call, place, span)) concurrent_.Add(span);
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
    calling_.AddShort(calling, static_cast<std::uint32_t>(call.duration),
                      static_cast<std::uint32_t>(call.units));
    called_.AddShort(called, static_cast<std::uint32_t>(call.duration),
                     static_cast<std::uint32_t>(call.units));
    const std::int64_t start = day_start + second;
    totals_.AddStarted(call, start, place);
    concurrent_.Add({start, call.duration});
    return true;
  }

  CallFields fields_;
  CallFigures quick_;
  TrafficTotals totals_;
  NumberCounter calling_;
  NumberCounter called_;
  ConcurrentCalls::Counter concurrent_;
};

ReportConsumer::ReportConsumer(ReportTargets targets) : targets_(std::move(targets)) {
  if (targets_.filter) log_.notes.push_back({"Filter", FilterText(*targets_.filter)});
  if (targets_.area_code) log_.notes.push_back({"Area code", *targets_.area_code});
}

ReportConsumer::~ReportConsumer() = default;

RecordEncoder& ReportConsumer::NewEncoder() {
  encoders_.push_back(std::make_unique<Encoder>(calling_, called_, concurrent_));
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

Status ReportConsumer::Finish() {
  TrafficTotals totals;
  std::vector<TrafficTotals*> parts;
  for (const std::unique_ptr<Encoder>& encoder : encoders_) parts.push_back(&encoder->Flush());
  // The totals file is written beside the figures and the page: the run
  // waits for the longer of the two alone.
  Status totals_status;
  std::unique_ptr<OutputFile> totals_file;
  std::jthread totals_writer;
  if (!targets_.totals_path.empty()) {
    totals_writer = std::jthread([&] {
      totals_status = WriteWhole(
          targets_.totals_path, [&](const auto& write) { WriteTotalsCsv(calling_, write); },
          &totals_file);
    });
  }
  totals.MergeAll(parts);
  figures_ = MakeFigures({totals, calling_, called_, concurrent_}, std::move(log_));
  Status status;
  std::unique_ptr<OutputFile> report_file;
  if (!targets_.report_path.empty()) {
    status = WriteWhole(
        targets_.report_path, [&](const auto& write) { write(RenderReport(figures_)); },
        &report_file);
  }
  if (totals_writer.joinable()) totals_writer.join();
  // Both files are written before either is delivered, so that neither
  // replaces an old one when the other cannot be written.
  if (!totals_status.ok()) return totals_status;
  if (!status.ok()) return status;
  for (OutputFile* file : {totals_file.get(), report_file.get()}) {
    if (file == nullptr) continue;
    if (status = file->Commit(platform::AtomicFile::Sync::kNone); !status.ok()) return status;
  }
  return Status::Ok();
}

}  // namespace varnel
