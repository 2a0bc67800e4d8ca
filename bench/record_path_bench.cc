// The per-record path: one call record decoded into RecordValues and its line
// built, and whole walks of a billing file held in memory.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "billing/byte_stream.h"
#include "billing/input_walker.h"
#include "billing/memory_stream.h"
#include "billing/record_decode.h"
#include "billing_sample.h"
#include "output/format_record.h"
#include "output/line_format.h"
#include "output/record_run.h"

namespace varnel::bench {
namespace {

constexpr std::size_t kSampleRecords = 4096;
constexpr std::uint32_t kSeed = 1;

// Bytes of one section of varied records, without the header.
std::vector<std::uint8_t> SampleRecordBytes(std::size_t count) {
  SampleCalls calls(kSeed);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(count * kRecordSize);
  for (std::size_t i = 0; i < count; ++i) {
    const testing::Bytes record = testing::EncodeRecord(calls.Next(i, count));
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

LineFormat AllFields(bool delimited) {
  LineFormat format;
  format.widths = InitWidths();
  format.pad_gap = 5;
  format.delimited = delimited;
  format.delimiter = ChooseDelimiter("Comma");
  format.fields = SelectFields(kAllFields);
  return format;
}

// Every benchmark reports its time per record as "per_record", whatever one
// of its iterations covers.
void ReportPerRecord(benchmark::State& state, std::size_t records_per_iteration) {
  const auto records = static_cast<double>(records_per_iteration);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records_per_iteration));
  state.counters["per_record"] = benchmark::Counter(
      records, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Records are taken in turn from a bank of varied ones, so that the branches
// of the decoders are not always taken the same way.
void DecodeAndFormat(benchmark::State& state, bool delimited) {
  const std::vector<std::uint8_t> bytes = SampleRecordBytes(kSampleRecords);
  const SectionDate date = MakeSectionDate("2004/07/15");
  LineWriter writer(AllFields(delimited));
  RecordValues values;
  std::size_t index = 0;
  for (auto _ : state) {
    const CallRecord record(bytes.data() + index * kRecordSize, kRecordSize);
    bool hour19_seen = false;
    DecodeCalledNumber(record, values);
    DecodeRecordFields(record, date, hour19_seen, {}, values);
    benchmark::DoNotOptimize(writer.Build(values).data());
    benchmark::ClobberMemory();
    index = (index + 1) % kSampleRecords;
  }
  ReportPerRecord(state, 1);
}

// The two halves of the path apart, to tell where its time goes.
void BM_DecodeOnly(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = SampleRecordBytes(kSampleRecords);
  const SectionDate date = MakeSectionDate("2004/07/15");
  RecordValues values;
  std::size_t index = 0;
  for (auto _ : state) {
    const CallRecord record(bytes.data() + index * kRecordSize, kRecordSize);
    bool hour19_seen = false;
    DecodeCalledNumber(record, values);
    DecodeRecordFields(record, date, hour19_seen, {}, values);
    benchmark::ClobberMemory();
    index = (index + 1) % kSampleRecords;
  }
  ReportPerRecord(state, 1);
}
BENCHMARK(BM_DecodeOnly);

void BuildOnly(benchmark::State& state, bool delimited) {
  constexpr std::size_t kDecoded = 1024;
  const std::vector<std::uint8_t> bytes = SampleRecordBytes(kDecoded);
  const SectionDate date = MakeSectionDate("2004/07/15");
  std::vector<RecordValues> decoded(kDecoded);
  for (std::size_t i = 0; i < kDecoded; ++i) {
    const CallRecord record(bytes.data() + i * kRecordSize, kRecordSize);
    bool hour19_seen = false;
    DecodeCalledNumber(record, decoded[i]);
    DecodeRecordFields(record, date, hour19_seen, {}, decoded[i]);
  }
  LineWriter writer(AllFields(delimited));
  std::size_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(writer.Build(decoded[index]).data());
    benchmark::ClobberMemory();
    index = (index + 1) % kDecoded;
  }
  ReportPerRecord(state, 1);
}
void BM_BuildOnlyDelimited(benchmark::State& state) { BuildOnly(state, true); }
void BM_BuildOnlyFixedWidth(benchmark::State& state) { BuildOnly(state, false); }
BENCHMARK(BM_BuildOnlyDelimited);
BENCHMARK(BM_BuildOnlyFixedWidth);

void BM_DecodeAndFormatDelimited(benchmark::State& state) { DecodeAndFormat(state, true); }
void BM_DecodeAndFormatFixedWidth(benchmark::State& state) { DecodeAndFormat(state, false); }
BENCHMARK(BM_DecodeAndFormatDelimited);
BENCHMARK(BM_DecodeAndFormatFixedWidth);

// A run without a filter builds each line straight from the record's bytes.
void LineFromBytes(benchmark::State& state, bool delimited) {
  const std::vector<std::uint8_t> bytes = SampleRecordBytes(kSampleRecords);
  const SectionDate date = MakeSectionDate("2004/07/15");
  LineWriter writer(AllFields(delimited));
  RecordBuffer buffer;
  std::size_t index = 0;
  for (auto _ : state) {
    const std::uint8_t section_date[] = {0};
    const SectionRecords record{std::span(bytes).subspan(index * kRecordSize, kRecordSize), 0};
    buffer.Clear();
    writer.AppendRun(testing::OneSection(record, section_date, date, {}), buffer);
    benchmark::DoNotOptimize(buffer.view().data());
    benchmark::ClobberMemory();
    index = (index + 1) % kSampleRecords;
  }
  ReportPerRecord(state, 1);
}
void BM_LineFromBytesDelimited(benchmark::State& state) { LineFromBytes(state, true); }
void BM_LineFromBytesFixedWidth(benchmark::State& state) { LineFromBytes(state, false); }
BENCHMARK(BM_LineFromBytesDelimited);
BENCHMARK(BM_LineFromBytesFixedWidth);

// A run of records' lines built in one call, as the text output takes them.
void LinesFromRecordRun(benchmark::State& state, bool delimited) {
  const std::vector<std::uint8_t> bytes = SampleRecordBytes(kSampleRecords);
  const std::vector<std::uint8_t> takes_day_before(kSampleRecords, 0);
  const SectionDate date = MakeSectionDate("2004/07/15");
  LineWriter writer(AllFields(delimited));
  RecordBuffer buffer;
  const SectionRecords records{bytes, 0};
  const RecordRun run = testing::OneSection(records, takes_day_before, date, {});
  for (auto _ : state) {
    buffer.Clear();
    writer.AppendRun(run, buffer);
    benchmark::DoNotOptimize(buffer.view().data());
    benchmark::ClobberMemory();
  }
  ReportPerRecord(state, kSampleRecords);
}
void BM_LinesFromRecordRunDelimited(benchmark::State& state) { LinesFromRecordRun(state, true); }
void BM_LinesFromRecordRunFixedWidth(benchmark::State& state) { LinesFromRecordRun(state, false); }
BENCHMARK(BM_LinesFromRecordRunDelimited);
BENCHMARK(BM_LinesFromRecordRunFixedWidth);

// Takes the lines and keeps only their length, so that the walk is timed
// without the file system.
class CountingSink final : public LineSink {
 public:
  void WriteLine(std::string_view line) override { bytes_ += line.size(); }
  std::uint64_t bytes() const { return bytes_; }

 private:
  std::uint64_t bytes_ = 0;
};

// The walker, the decoders and the line writer together over one section, as
// a run drives them, less the output file.
void WalkSection(benchmark::State& state, bool delimited) {
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> file = testing::EncodeHeader("1507");
  const std::vector<std::uint8_t> records = SampleRecordBytes(count);
  file.insert(file.end(), records.begin(), records.end());
  LineWriter writer(AllFields(delimited));
  const WalkOptions options{{}, [] { return 2004; }};
  RecordValues values;
  CountingSink sink;
  for (auto _ : state) {
    MemoryStream input(file);
    const Status read = WalkInputFile(
        input, "tgcbr1507.dat", options, values, [](std::string_view) { return true; },
        [&](const RecordValues& decoded) {
          WriteRecord(decoded, writer, sink);
          return true;
        });
    if (!read.ok()) state.SkipWithError(read.message().c_str());
  }
  benchmark::DoNotOptimize(sink.bytes());
  ReportPerRecord(state, count);
}

void BM_WalkSectionDelimited(benchmark::State& state) { WalkSection(state, true); }
void BM_WalkSectionFixedWidth(benchmark::State& state) { WalkSection(state, false); }
BENCHMARK(BM_WalkSectionDelimited)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkSectionFixedWidth)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace varnel::bench

BENCHMARK_MAIN();
