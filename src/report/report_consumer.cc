#include "report/report_consumer.h"

#include "output/output_file.h"
#include "report/html_report.h"
#include "report/totals_csv.h"

namespace varnel {
namespace {

// Writes a file from pieces that `fill` hands to its writer, and brings it
// onto the disk under its temporary name; Commit delivers it.
template <typename Fill>
std::unique_ptr<OutputFile> WriteWhole(const std::string& path, Fill&& fill, Status& status) {
  std::unique_ptr<OutputFile> file = OutputFile::Open(path, status);
  if (file == nullptr) return nullptr;
  fill([&](std::string_view text) { file->WriteText(text); });
  status = file->Finish(platform::AtomicFile::Sync::kFile);
  if (!status.ok()) return nullptr;
  return file;
}

}  // namespace

class ReportConsumer::Encoder final : public RecordEncoder {
 public:
  Encoder(NumberTotals& calling, NumberTotals& called, ConcurrentCalls& concurrent)
      : calling_(calling), called_(called), concurrent_(concurrent) {}

  void Encode(const RecordValues& values, const RecordPlace& place, RecordBuffer&) override {
    const std::uint64_t duration = values[FieldId::kDuration].Number();
    const std::uint64_t units = values[FieldId::kUnits].Number();
    calling_.Add(values[FieldId::kCallingNumber].Text(), duration, units);
    called_.Add(values[FieldId::kCalledNumber].Text(), duration, units);
    CallSpan span;
    if (totals_.Add(values, place, span)) concurrent_.Add(span);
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
  TrafficTotals totals_;
  NumberCounter calling_;
  NumberCounter called_;
  ConcurrentCalls::Counter concurrent_;
};

ReportConsumer::ReportConsumer(ReportTargets targets) : targets_(std::move(targets)) {
  log_.notes = targets_.notes;
}

ReportConsumer::~ReportConsumer() = default;

RecordEncoder& ReportConsumer::NewEncoder() {
  encoders_.push_back(std::make_unique<Encoder>(calling_, called_, concurrent_));
  return *encoders_.back();
}

Status ReportConsumer::Start() { return Status::Ok(); }

Status ReportConsumer::StartFile(const ConsumedFile& file) {
  log_.files.emplace_back(file.listed_name);
  return Status::Ok();
}

Status ReportConsumer::StartSection(std::string_view tag, std::string_view date_text) {
  log_.sections.push_back({std::string(tag), std::string(date_text), {}});
  return Status::Ok();
}

Status ReportConsumer::Take(std::string_view, std::uint64_t) { return Status::Ok(); }

Status ReportConsumer::EndFile(const Status&) { return Status::Ok(); }

Status ReportConsumer::Finish() {
  TrafficTotals totals;
  std::vector<TrafficTotals*> parts;
  for (const std::unique_ptr<Encoder>& encoder : encoders_) parts.push_back(&encoder->Flush());
  totals.MergeAll(parts);
  figures_ = MakeFigures({totals, calling_, called_, concurrent_}, std::move(log_));
  // Both files are written before either is delivered, so that neither
  // replaces an old one when the other cannot be written.
  Status status;
  std::unique_ptr<OutputFile> totals_file;
  if (!targets_.totals_path.empty()) {
    totals_file = WriteWhole(
        targets_.totals_path, [&](const auto& write) { WriteTotalsCsv(calling_, write); }, status);
    if (!status.ok()) return status;
  }
  std::unique_ptr<OutputFile> report_file;
  if (!targets_.report_path.empty()) {
    report_file = WriteWhole(
        targets_.report_path, [&](const auto& write) { write(RenderReport(figures_)); }, status);
    if (!status.ok()) return status;
  }
  for (OutputFile* file : {totals_file.get(), report_file.get()}) {
    if (file == nullptr) continue;
    if (status = file->Commit(platform::AtomicFile::Sync::kNone); !status.ok()) return status;
  }
  return Status::Ok();
}

// Nothing is written before Finish, so nothing is left to undo.
void ReportConsumer::Abandon() {}

}  // namespace varnel
