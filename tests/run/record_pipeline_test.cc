// Tests of the record pipeline: lines in the order of the records, section
// starts among them, the filter's count, records' places, a failing consumer.
#include "run/record_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "billing/billing_file.h"
#include "billing/input_walker.h"
#include "billing/memory_stream.h"
#include "billing/record_layout.h"
#include "output/format_record.h"
#include "output/line_format.h"

namespace varnel {
namespace {

using testing::BillingFile;
using testing::CallFields;

// Many records over several sections, with hours on both sides of 19, two
// kinds of calling number and three trunk groups.
// Long sections of four days, then short ones of the last day, of up to 150
// records, some of none.
BillingFile MixedFile() {
  // The seed is fixed, so each call builds the same file.
  std::mt19937 random(5);
  BillingFile file;
  const auto records = [&](int count) {
    for (int i = 0; i < count; ++i) {
      CallFields fields;
      fields.clock = {static_cast<std::uint8_t>(random() % 24), 0, 0};
      fields.calling = random() % 2 ? "23456" : "1234567890";
      fields.outgoing_group = static_cast<std::uint16_t>(100 + random() % 3);
      fields.called = std::to_string(random());
      file.Record(fields);
    }
  };
  for (const char* tag : {"1401", "1501", "1601", "1701"}) {
    file.Header(tag);
    records(3000 + static_cast<int>(random() % 9000));
  }
  // Following sections with the same tag are what the scanner can group into one step. With
  // random() % 151 a section may have no record at all, and its start must still be reported.
  for (int i = 0; i < 400; ++i) {
    file.Header("1701");
    records(static_cast<int>(random() % 151));
  }
  return file;
}

struct Options {
  std::optional<std::string> area_code = "4565";
  std::optional<RecordFilter> filter = RecordFilter{FieldId::kOutgoingGroup, "101"};
  LineFormat format;
  // Whether the consumer is told of a section start with the tag and date of
  // the one before.
  bool repeated_starts = true;
  // Whether the reader's blocks are lent, or the records copied.
  bool lend_blocks = true;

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
  std::string text = "<x>";
  std::string line;
  EXPECT_TRUE(
      WalkInputFile(
          stream, "x",
          {{options.area_code.has_value(), options.area_code.value_or("")}, [] { return 2004; }},
          values,
          [&](std::string_view tag) {
            Mark(tag, text);
            return true;
          },
          [&](const RecordValues& v) {
            if (!options.filter || RecordPasses(v, *options.filter)) {
              FormatRecord(v, options.format, line);
              text += line;
            }
            return true;
          })
          .ok());
  return text + "</>";
}

// Takes each passing record's line, and a mark at every section start;
// Take fails after `fail_after` calls.
class LinesConsumer final : public RecordConsumer {
 public:
  LinesConsumer(const LineFormat& format, int fail_after, bool repeated_starts)
      : writer_(format), fail_after_(fail_after), repeated_starts_(repeated_starts) {}

  RecordEncoder& NewEncoder() override {
    encoders_.push_back(std::make_unique<Encoder>(writer_, with_offsets));
    return *encoders_.back();
  }
  Status Start() override { return Status::Ok(); }
  Status StartFile(const ConsumedFile& file) override {
    sunk.text.append("<").append(file.listed_name).append(">");
    return Status::Ok();
  }
  Status StartSection(std::string_view tag, std::string_view) override {
    Mark(tag, sunk.text);
    return Status::Ok();
  }
  bool NeedsRepeatedSectionStarts() const override { return repeated_starts_; }
  Status Take(std::string_view lines, std::uint64_t records) override {
    if (calls_++ == fail_after_) return Status::NoSpace("full");
    sunk.text += lines;
    sunk.lines += records;
    return Status::Ok();
  }
  Status EndFile(const Status&) override {
    sunk.text += "</>";
    return Status::Ok();
  }
  Status Finish() override { return Status::Ok(); }
  void Abandon() override {}

  Sunk sunk;
  bool with_offsets = false;

 private:
  class Encoder final : public RecordEncoder {
   public:
    Encoder(const LineWriter& writer, bool with_offsets)
        : writer_(writer), with_offsets_(with_offsets) {}
    void Encode(const RecordRun& run, RecordBuffer& out) override {
      if (run.form == RecordRun::Form::kDecoded) {
        for (const DecodedRecord& record : run.decoded) Line(record.values, record.place, out);
        return;
      }
      run.ForEachRecord([&](CallRecord record, std::string_view date, const RecordPlace& place) {
        DecodeCallRecord(record, date, run.area_code, values_);
        Line(values_, place, out);
      });
    }

   private:
    void Line(const RecordValues& values, const RecordPlace& place, RecordBuffer& out) const {
      if (with_offsets_) {
        out.Append("@");
        out.Append(std::to_string(place.offset));
        out.Append(" ");
      }
      out.Commit(writer_.Build(values, out.Room(writer_.Room(values))));
    }

    const LineWriter& writer_;
    bool with_offsets_;
    RecordValues values_;
  };

  LineWriter writer_;
  int fail_after_;
  bool repeated_starts_;
  int calls_ = 0;
  std::vector<std::unique_ptr<Encoder>> encoders_;
};

// Walks the file through a pipeline, the sections of one day grouped and the
// reader's blocks lent as a run groups and lends them; the consumer fails
// after `fail_after` batches of records.
Sunk Piped(const BillingFile& file, const Options& options, unsigned workers, int fail_after = -1,
           bool* submitted_all = nullptr, bool with_offsets = false) {
  LinesConsumer consumer(options.format, fail_after, options.repeated_starts);
  consumer.with_offsets = with_offsets;
  RecordConsumer* const consumers[] = {&consumer};
  {
    RecordPipeline pipeline(options.area_code, options.filter, consumers, workers);
    MemoryStream stream(file.bytes());
    SectionScanner scanner(stream, "x", [] { return 2004; });
    scanner.GroupSections();
    Status status = pipeline.StartFile({"x", "x", 0});
    for (ScanStep step = scanner.Next(); status.ok() && step.kind != ScanStep::Kind::kEnd;
         step = scanner.Next()) {
      if (step.kind == ScanStep::Kind::kSection) {
        status = pipeline.StartSection(step.tag, scanner.date().text);
      } else {
        status = pipeline.Submit(step, scanner.date(),
                                 options.lend_blocks ? scanner.LendStepBytes() : nullptr);
      }
    }
    if (status.ok()) status = pipeline.EndFile(scanner.status());
    if (status.ok()) status = pipeline.Drain();
    if (submitted_all != nullptr) *submitted_all = status.ok();
    if (!status.ok()) {
      EXPECT_EQ(status.message(), "full");
      EXPECT_EQ(pipeline.Drain().message(), "full") << "a failure stays";
    }
    EXPECT_EQ(pipeline.records_taken(), consumer.sunk.lines);
  }
  return consumer.sunk;
}

TEST(RecordPipelineTest, LinesComeBackInTheOrderOfTheRecords) {
  const BillingFile file = MixedFile();
  Options options;
  for (bool fixed_width : {false, true}) {
    options.format.delimited = !fixed_width;
    const std::string expected = Sequential(file, options);
    for (unsigned workers : {0u, 1u, 3u, 8u}) {
      for (bool lend : {true, false}) {
        options.lend_blocks = lend;
        EXPECT_EQ(Piped(file, options, workers).text, expected) << workers << " workers, " << lend;
      }
    }
  }
}

// A section start travels among the records: a section of one record each
// gives the lines of one long section, with its mark before each of them, or
// before some of them for a consumer that needs no repeated start.
TEST(RecordPipelineTest, ManyTinySectionsGiveTheLinesOfOneSection) {
  std::mt19937 random(3);
  BillingFile one;
  BillingFile tiny;
  one.Header("1507");
  for (int i = 0; i < 12000; ++i) {
    CallFields fields;
    fields.clock = {static_cast<std::uint8_t>(random() % 19), 0, 0};
    fields.called = std::to_string(random());
    fields.outgoing_group = static_cast<std::uint16_t>(100 + random() % 3);
    one.Record(fields);
    tiny.Header("1507").Record(fields);
  }
  Options options;
  const auto lines = [](std::string text) {
    for (std::size_t at; (at = text.find("[1507]")) != std::string::npos;) text.erase(at, 6);
    return text;
  };
  const std::string expected = lines(Sequential(one, options));
  for (bool repeated_starts : {true, false}) {
    options.repeated_starts = repeated_starts;
    for (unsigned workers : {0u, 1u, 3u, 8u}) {
      options.lend_blocks = workers % 2 == 0;
      const Sunk sunk = Piped(tiny, options, workers);
      const auto marks = std::count(sunk.text.begin(), sunk.text.end(), '[');
      if (repeated_starts) {
        EXPECT_EQ(marks, 12000) << workers;
      }
      EXPECT_TRUE(lines(sunk.text) == expected) << workers << " workers, " << marks << " marks";
    }
  }
}

TEST(RecordPipelineTest, CountsTheLinesThatPassTheFilter) {
  BillingFile file;
  CallFields other;
  other.outgoing_group = 7;
  // The 3000 calls of group 7 fail the filter on 101, leaving 5000 + 2. The last two show that
  // counting goes on after a long stretch without a line.
  file.Header("1501").Records(5000).Records(3000, other).Records(2);
  const Options options;
  EXPECT_EQ(Piped(file, options, 4).lines, 5002u);
}

TEST(RecordPipelineTest, TellsEachRecordWhereItLies) {
  BillingFile file;
  file.Header("1501").Records(2).Header("1601").Records(1).Header("1601").Records(2).Header("1601");
  Options options;
  options.filter = {};
  options.format.fields = SelectFields({true, false, false, false, false, false, false, false});
  for (unsigned workers : {0u, 2u}) {
    // A header takes 90 bytes and a record 48. The first section thus has records at 90 and 138
    // and ends at 186; the next header moves its record to 276, and the third section starts its
    // records at 324 + 90 = 414. The last header has no record and leaves only its mark.
    EXPECT_EQ(Piped(file, options, workers, -1, nullptr, true).text,
              "<x>[1501]@90 2004/01/14\r\n@138 2004/01/14\r\n[1601]@276 2004/01/15\r\n"
              "[1601]@414 2004/01/15\r\n@462 2004/01/15\r\n[1601]</>")
        << workers;
  }
}

TEST(RecordPipelineTest, AFailedConsumerStopsIt) {
  const BillingFile file = MixedFile();
  const Options options;
  for (unsigned workers : {0u, 4u}) {
    bool submitted_all = true;
    // The second batch is refused, so MixedFile has to be long enough to fill more than one.
    const Sunk sunk = Piped(file, options, workers, 1, &submitted_all);
    EXPECT_FALSE(submitted_all);
    // The lines before the failure, none after it.
    EXPECT_TRUE(Sequential(file, options).starts_with(sunk.text)) << workers;
    // The end of the file must not be reported to a consumer that has failed.
    EXPECT_FALSE(sunk.text.ends_with("</>")) << workers;
  }
}

}  // namespace
}  // namespace varnel
