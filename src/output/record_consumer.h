// RecordConsumer, through which a run hands its records to the text output, a
// database or the report: encoded on each worker, then taken in their order.
#ifndef VARNEL_OUTPUT_RECORD_CONSUMER_H_
#define VARNEL_OUTPUT_RECORD_CONSUMER_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "billing/record_decode.h"
#include "billing/record_layout.h"
#include "billing/record_values.h"
#include "platform/status.h"

namespace varnel {

// Where a record that passed the filter was found.
struct RecordPlace {
  std::uint64_t offset = 0;      // of the record's first byte in its file
  std::uint32_t file_index = 0;  // counts the run's inputs from 0
  // Counts the exchanges of the run's inputs from 0, in the order their first
  // input came (ConsumedFile::exchange_index); 0 for a run of one exchange.
  std::uint32_t exchange = 0;
  std::uint64_t section_index = 0;  // counts the run's sections from 0, over all files
};

// Bytes an encoder appends to. Room hands out space without clearing it, so
// that a line can be built in place and cut to its size afterwards.
class RecordBuffer {
 public:
  // At least `size` bytes past the end, valid until the next Room or Append.
  std::span<char> Room(std::size_t size) {
    if (capacity_ < size_ + size) Grow(size_ + size);
    return {bytes_.get() + size_, capacity_ - size_};
  }
  // Makes `size` bytes of the last Room part of the buffer.
  void Commit(std::size_t size) { size_ += size; }
  void Append(std::string_view bytes) {
    std::span<char> room = Room(bytes.size());
    std::copy(bytes.begin(), bytes.end(), room.begin());
    Commit(bytes.size());
  }
  void Clear() { size_ = 0; }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  // The new room is not cleared: the memory of a large buffer is only taken
  // as it is written, so that what a batch does not fill costs nothing. A
  // first room as large as a batch's lines usually need spares the copies,
  // and the freed smaller buffers, of growing by steps.
  void Grow(std::size_t needed) {
    constexpr std::size_t kFirstRoom = std::size_t{1} << 20;
    const std::size_t capacity = std::max({2 * capacity_, needed, kFirstRoom});
    std::unique_ptr<char[]> bytes(new char[capacity]);
    std::copy_n(bytes_.get(), size_, bytes.get());
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// What a record read back from a store was kept as there: its key, and the
// load that stored it, so that a copy into another store keeps both.
struct RecordOrigin {
  std::string_view key;   // empty for a record read from a billing file
  std::int64_t load = 0;  // the store's own number of the load
};

// A record decoded already, its bytes, and where it was found.
struct DecodedRecord {
  RecordValues values;
  RecordPlace place;
  // kRecordSize bytes, valid while the run that holds the record is encoded:
  // what the values do not keep, such as the calling number before the area
  // code, can be decoded from them. Empty for a record read back from a
  // store, which keeps no bytes: `origin` tells what it was kept as.
  std::span<const std::uint8_t> bytes;
  RecordOrigin origin;
};

// The records of one section that lie one after the other, as the input
// holds them.
struct SectionRecords {
  std::span<const std::uint8_t> records;  // whole records, kRecordSize bytes each
  std::uint64_t offset = 0;               // of the first in its file
};

// Records as an encoder is handed them, in the form they came in: the bytes
// of consecutive sections of one input with each record's date rule, or
// records whose values were decoded already (those a filter let through,
// say). An encoder that wants values from bytes builds them through
// VisitCallFields (DecodeCallRecord).
struct RecordRun {
  enum class Form { kBytes, kDecoded };
  Form form = Form::kBytes;

  // kDecoded.
  std::span<const DecodedRecord> decoded;

  // kBytes: each section's records, in order; the first section is the run's
  // section `section_index` (counted over all files), each next one the
  // section after it.
  std::span<const SectionRecords> sections;
  // Whether each record, over all sections in order, is dated the day before
  // its section's date.
  std::span<const std::uint8_t> takes_day_before;
  const SectionDate* date = nullptr;
  AreaCodeOption area_code;
  std::uint32_t file_index = 0;
  std::uint32_t exchange = 0;
  std::uint64_t section_index = 0;

  static RecordRun Decoded(std::span<const DecodedRecord> records) {
    RecordRun run;
    run.form = Form::kDecoded;
    run.decoded = records;
    return run;
  }
  // kBytes: calls f(records, takes_day_before, place of the first record)
  // for the records of each section.
  template <typename F>
  void ForEachSection(F&& f) const {
    std::size_t flag = 0;
    for (std::size_t k = 0; k < sections.size(); ++k) {
      const std::size_t count = sections[k].records.size() / kRecordSize;
      f(sections[k].records, takes_day_before.subspan(flag, count),
        RecordPlace{sections[k].offset, file_index, exchange, section_index + k});
      flag += count;
    }
  }
  // kBytes: calls f(record, date_text, place) for each record.
  template <typename F>
  void ForEachRecord(F&& f) const {
    ForEachSection([&](std::span<const std::uint8_t> records,
                       std::span<const std::uint8_t> day_before, RecordPlace place) {
      const std::uint64_t first = place.offset;
      for (std::size_t i = 0; i < day_before.size(); ++i) {
        place.offset = first + i * kRecordSize;
        f(CallRecord(records.data() + i * kRecordSize, kRecordSize), date->For(day_before[i] != 0),
          std::as_const(place));
      }
    });
  }
};

// The part of a consumer that runs on a worker thread, one per thread and
// never shared: it turns each record of a run into what its consumer keeps of
// it. What it appends to `out` reaches the consumer's Take in the order of
// the records; what it keeps in itself (totals, say) the consumer may merge
// once the run is over.
class RecordEncoder {
 public:
  virtual ~RecordEncoder() = default;
  virtual void Encode(const RecordRun& run, RecordBuffer& out) = 0;
};

// One input as a consumer sees it.
struct ConsumedFile {
  std::string_view listed_name;  // the name as the file list gives it
  // The path the run opened; "-" for standard input, empty for a file read
  // back from a store.
  std::string_view path;
  std::uint32_t file_index = 0;
  // The exchange the file came from, as a store kept it; empty for none, and
  // for every billing file. The run numbers its exchanges from 0 in the order
  // their first file comes, and each record's place carries the number.
  std::string_view exchange = {};
  std::uint32_t exchange_index = 0;
};

// Takes a run's records in their order: the lines of the text output, the
// rows of a database, the totals of a report. Every call but NewEncoder and
// the encoders' own comes from one thread at a time, in the order of the
// input; a failure returned stops the run. A step a consumer has no use for
// it leaves to the defaults, which do nothing.
class RecordConsumer {
 public:
  virtual ~RecordConsumer() = default;

  // Called before the run reads anything, once for every thread that will
  // encode; the encoder lives as long as its consumer.
  virtual RecordEncoder& NewEncoder() = 0;

  // Before the first input is opened.
  [[nodiscard]] virtual Status Start() { return Status::Ok(); }
  [[nodiscard]] virtual Status StartFile(const ConsumedFile&) { return Status::Ok(); }
  [[nodiscard]] virtual Status StartSection(std::string_view /*tag*/,
                                            std::string_view /*date_text*/) {
    return Status::Ok();
  }
  // Whether a section start with the tag and date of the start before it
  // tells the consumer anything. When it tells none of a run's consumers
  // anything, the records of a run of such sections come in one Take, after
  // the first of their starts alone.
  virtual bool NeedsRepeatedSectionStarts() const { return true; }
  // What the encoders appended for `records` consecutive records.
  [[nodiscard]] virtual Status Take(std::string_view /*encoded*/, std::uint64_t /*records*/) {
    return Status::Ok();
  }
  // Just before EndFile, when the run knows it: how many of the file's bytes
  // it read, from the start. A consumer that measured the file apart can tell
  // that the file grew after the run had read it.
  virtual void FileRead(std::uint64_t /*bytes*/) {}
  // `read` tells whether the file was read to its end; when it was not,
  // what the file gave so far has been taken all the same.
  [[nodiscard]] virtual Status EndFile(const Status& /*read*/) { return Status::Ok(); }
  // The run is over and succeeded: write what is still to be written and
  // bring it onto the disk, delivering nothing yet, so that a stop or another
  // output's failure still leaves every old file as it was. `stop_requested`
  // is asked between files; a stop it tells ends the step as
  // Status::Stopped.
  [[nodiscard]] virtual Status Prepare(const std::function<bool()>& /*stop_requested*/) {
    return Status::Ok();
  }
  // Every consumer has prepared: deliver.
  [[nodiscard]] virtual Status Finish() { return Status::Ok(); }
  // The run failed or was stopped: leave every existing target as it was.
  virtual void Abandon() {}
};

}  // namespace varnel

#endif  // VARNEL_OUTPUT_RECORD_CONSUMER_H_
