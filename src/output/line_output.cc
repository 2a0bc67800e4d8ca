// LineOutput's encoder, which builds the lines on the workers, and the steps
// that open, set aside and deliver the files they go to.
#include "output/line_output.h"

namespace varnel {

class LineOutput::Encoder final : public RecordEncoder {
 public:
  explicit Encoder(const LineWriter& writer) : writer_(writer) {}

  void Encode(const RecordRun& run, RecordBuffer& out) override {
    if (run.form == RecordRun::Form::kDecoded) {
      for (const DecodedRecord& record : run.decoded) writer_.Append(record.values, out);
      return;
    }
    // A line is built straight from the record's bytes.
    writer_.AppendRun(run, out);
  }

 private:
  // Shared by every encoder without a lock: only its const methods are called, which build in the
  // caller's buffer and leave the writer's scratch space alone.
  const LineWriter& writer_;
};

LineOutput::LineOutput(const LineFormat& format, OutputDestinations::Settings destinations)
    : writer_(format), destinations_(std::move(destinations)) {}

// Defined here because destroying encoders_ needs the complete Encoder type.
LineOutput::~LineOutput() = default;

RecordEncoder& LineOutput::NewEncoder() {
  // Held by pointer, so references returned earlier stay valid when the vector grows.
  encoders_.push_back(std::make_unique<Encoder>(writer_));
  return *encoders_.back();
}

Status LineOutput::Start() { return destinations_.OpenRunOutput(); }

Status LineOutput::StartSection(std::string_view tag, std::string_view) {
  return destinations_.OpenSectionOutput(tag);
}

Status LineOutput::Take(std::string_view lines, std::uint64_t) {
  OutputFile* out = destinations_.current();
  // A scan opens every file with a section start, which opens a section's
  // output before its records come.
  if (out == nullptr) return Status::IOError("no output file is open for the records");
  out->WriteText(lines);
  return out->status();
}

// The read's status is ignored: a per-section file is only set aside here, and delivery waits for
// Finish.
Status LineOutput::EndFile(const Status&) { return destinations_.CloseFileOutput(); }

Status LineOutput::Prepare(const std::function<bool()>& stop_requested) {
  return destinations_.PrepareRunOutput(stop_requested);
}

Status LineOutput::Finish() { return destinations_.CloseRunOutput(); }

void LineOutput::Abandon() { destinations_.Discard(); }

}  // namespace varnel
