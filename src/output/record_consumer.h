#ifndef VARNEL_OUTPUT_RECORD_CONSUMER_H_
#define VARNEL_OUTPUT_RECORD_CONSUMER_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "billing/record_decode.h"
#include "billing/record_values.h"
#include "platform/status.h"

namespace varnel {

// Where a record that passed the filter was found.
struct RecordPlace {
  std::uint64_t offset = 0;         // of the record's first byte in its file
  std::uint32_t file_index = 0;     // counts the run's inputs from 0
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

// The part of a consumer that runs on a worker thread, one per thread and
// never shared: it turns each record that passed the filter into what its
// consumer keeps of it. What it appends to `out` reaches the consumer's Take
// in the order of the records; what it keeps in itself (totals, say) the
// consumer may merge once the run is over.
class RecordEncoder {
 public:
  virtual ~RecordEncoder() = default;
  virtual void Encode(const RecordValues& values, const RecordPlace& place, RecordBuffer& out) = 0;

  // An encoder that needs nothing of a record but its bytes, its date text
  // and the area code may say so: a run without a filter then hands it those
  // instead, and decodes the values only when another encoder needs them.
  virtual bool EncodesRecordBytes() const { return false; }
  virtual void EncodeRecordBytes(CallRecord, std::string_view /*date_text*/, AreaCodeOption,
                                 const RecordPlace&, RecordBuffer&) {}
  // The same for consecutive records of one section, `place` being the
  // first's; each record's flag of `takes_day_before` picks its date text.
  // An encoder whose work per record is small may take them all in one go.
  virtual void EncodeRecordsBytes(std::span<const std::uint8_t> records,
                                  std::span<const std::uint8_t> takes_day_before,
                                  const SectionDate& date, AreaCodeOption area_code,
                                  RecordPlace place, RecordBuffer& out) {
    const std::uint64_t first_offset = place.offset;
    for (std::size_t i = 0; i < takes_day_before.size(); ++i) {
      place.offset = first_offset + i * kRecordSize;
      EncodeRecordBytes(records.subspan(i * kRecordSize).first<kRecordSize>(),
                        date.For(takes_day_before[i] != 0), area_code, place, out);
    }
  }
};

// One input as a consumer sees it.
struct ConsumedFile {
  std::string_view listed_name;  // the name as the file list gives it
  std::string_view path;         // the path the run opened; "-" for standard input
  std::uint32_t file_index = 0;
};

// Takes a run's records in their order: the lines of the text output, the
// rows of a database, the totals of a report. Every call but NewEncoder and
// the encoders' own comes from one thread at a time, in the order of the
// input; a failure returned stops the run.
class RecordConsumer {
 public:
  virtual ~RecordConsumer() = default;

  // Called before the run reads anything, once for every thread that will
  // encode; the encoder lives as long as its consumer.
  virtual RecordEncoder& NewEncoder() = 0;

  // Before the first input is opened.
  [[nodiscard]] virtual Status Start() = 0;
  [[nodiscard]] virtual Status StartFile(const ConsumedFile& file) = 0;
  [[nodiscard]] virtual Status StartSection(std::string_view tag, std::string_view date_text) = 0;
  // Whether a section start with the tag and date of the start before it
  // tells the consumer anything. When it tells none of a run's consumers
  // anything, the records of a run of such sections come in one Take, after
  // the first of their starts alone.
  virtual bool NeedsRepeatedSectionStarts() const { return true; }
  // What the encoders appended for `records` consecutive records.
  [[nodiscard]] virtual Status Take(std::string_view encoded, std::uint64_t records) = 0;
  // `read` tells whether the file was read to its end; when it was not,
  // what the file gave so far has been taken all the same.
  [[nodiscard]] virtual Status EndFile(const Status& read) = 0;
  // The run is over and succeeded: deliver.
  [[nodiscard]] virtual Status Finish() = 0;
  // The run failed or was stopped: leave every existing target as it was.
  virtual void Abandon() = 0;
};

}  // namespace varnel

#endif  // VARNEL_OUTPUT_RECORD_CONSUMER_H_
