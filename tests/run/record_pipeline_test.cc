#include "run/record_pipeline.h"

#include <gtest/gtest.h>

#include <random>

#include "billing/billing_file.h"
#include "billing/input_walker.h"

namespace varnel {
namespace {

using testing::BillingFile;
using testing::CallFields;

// Many records over several sections, with hours on both sides of 19, two
// kinds of calling number and three trunk groups.
BillingFile MixedFile() {
  std::mt19937 random(5);
  BillingFile file;
  for (const char* tag : {"1401", "1501", "1601", "1701"}) {
    file.Header(tag);
    const int records = 3000 + static_cast<int>(random() % 9000);
    for (int i = 0; i < records; ++i) {
      CallFields fields;
      fields.clock = {static_cast<std::uint8_t>(random() % 24), 0, 0};
      fields.calling = random() % 2 ? "23456" : "1234567890";
      fields.outgoing_group = static_cast<std::uint16_t>(100 + random() % 3);
      fields.called = std::to_string(random());
      file.Record(fields);
    }
  }
  return file;
}

struct Options {
  AreaCodeOption area_code{true, "4565"};
  RecordFilter filter{true, FieldId::kOutgoingGroup, "101"};
  LineFormat format;

  Options() {
    format.widths = InitWidths();
    format.fields = SelectFields(kAllFields);
    format.delimiter = ChooseDelimiter("Comma");
  }
};

// What the sinks were handed: the lines, with a mark at every section start.
struct Sunk {
  std::string text;
  std::uint64_t lines = 0;
};

void Mark(std::string_view tag, std::string& text) {
  text += '[';
  text += tag;
  text += ']';
}

std::string Sequential(const BillingFile& file, const Options& options) {
  MemoryStream stream(file.bytes());
  RecordValues values;
  std::string text;
  std::string line;
  WalkInputFile(
      stream, "x", {options.area_code, [] { return 2004; }}, values,
      [&](std::string_view tag) {
        Mark(tag, text);
        return true;
      },
      [&](const RecordValues& v) {
        if (RecordPasses(v, options.filter)) {
          FormatRecord(v, options.format, line);
          text += line;
        }
        return true;
      });
  return text;
}

// Walks the file through a pipeline; the lines sink fails after
// `fail_after` calls.
Sunk Piped(const BillingFile& file, const Options& options, unsigned workers, int fail_after = -1,
           bool* submitted_all = nullptr) {
  Sunk sunk;
  const LineWriter writer(options.format);
  int calls = 0;
  RecordPipeline pipeline(
      options.area_code, options.filter, writer, workers,
      [&](std::string_view lines, std::uint64_t count) {
        if (calls++ == fail_after) return Status::Error("full");
        sunk.text += lines;
        sunk.lines += count;
        return Status::Ok();
      },
      [&](std::string_view tag) {
        Mark(tag, sunk.text);
        return Status::Ok();
      });
  MemoryStream stream(file.bytes());
  SectionScanner scanner(stream, "x", [] { return 2004; });
  bool ok = true;
  for (ScanStep step = scanner.Next(); ok && step.kind != ScanStep::Kind::kEnd;
       step = scanner.Next()) {
    ok = step.kind == ScanStep::Kind::kSection ? pipeline.SubmitSection(step.tag)
                                               : pipeline.Submit(step, scanner.date());
    pipeline.ReleaseInput();
  }
  ok = ok && pipeline.Drain();
  if (submitted_all != nullptr) *submitted_all = ok;
  if (!ok) {
    EXPECT_EQ(pipeline.failure().message(), "full");
  }
  return sunk;
}

TEST(RecordPipelineTest, LinesComeBackInTheOrderOfTheRecords) {
  const BillingFile file = MixedFile();
  Options options;
  for (bool fixed_width : {false, true}) {
    options.format.delimited = !fixed_width;
    const std::string expected = Sequential(file, options);
    for (unsigned workers : {0u, 1u, 3u, 8u}) {
      EXPECT_EQ(Piped(file, options, workers).text, expected) << workers << " workers";
    }
  }
}

TEST(RecordPipelineTest, CountsTheLinesThatPassTheFilter) {
  BillingFile file;
  CallFields other;
  other.outgoing_group = 7;
  file.Header("1501").Records(5000).Records(3000, other).Records(2);
  const Options options;
  EXPECT_EQ(Piped(file, options, 4).lines, 5002u);
}

TEST(RecordPipelineTest, AFailedSinkStopsIt) {
  const BillingFile file = MixedFile();
  const Options options;
  for (unsigned workers : {0u, 4u}) {
    bool submitted_all = true;
    const Sunk sunk = Piped(file, options, workers, 1, &submitted_all);
    EXPECT_FALSE(submitted_all);
    // The lines before the failure, none after it.
    EXPECT_TRUE(Sequential(file, options).starts_with(sunk.text)) << workers;
  }
}

}  // namespace
}  // namespace varnel
