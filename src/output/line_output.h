// LineOutput, the consumer that writes a run's text lines, to one file or to
// one file per day section.
#ifndef VARNEL_OUTPUT_LINE_OUTPUT_H_
#define VARNEL_OUTPUT_LINE_OUTPUT_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "output/line_format.h"
#include "output/output_destinations.h"
#include "output/record_consumer.h"
#include "platform/status.h"

namespace varnel {

// The text output of a run: one line per record, built on the worker threads
// and written in the order of the records to the run's file or to the file of
// each day section.
class LineOutput final : public RecordConsumer {
 public:
  LineOutput(const LineFormat& format, OutputDestinations::Settings destinations);
  ~LineOutput() override;

  RecordEncoder& NewEncoder() override;
  Status Start() override;
  Status StartSection(std::string_view tag, std::string_view date_text) override;
  // A section of the tag of the one before goes on in the same file.
  bool NeedsRepeatedSectionStarts() const override { return false; }
  Status Take(std::string_view lines, std::uint64_t records) override;
  Status EndFile(const Status& read) override;
  Status Prepare(const std::function<bool()>& stop_requested) override;
  Status Finish() override;
  void Abandon() override;

 private:
  class Encoder;

  LineWriter writer_;
  OutputDestinations destinations_;
  std::vector<std::unique_ptr<Encoder>> encoders_;
};

}  // namespace varnel

#endif  // VARNEL_OUTPUT_LINE_OUTPUT_H_
