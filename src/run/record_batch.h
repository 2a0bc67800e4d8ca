#ifndef VARNEL_RUN_RECORD_BATCH_H_
#define VARNEL_RUN_RECORD_BATCH_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "billing/record_layout.h"
#include "billing/section_scanner.h"
#include "output/record_consumer.h"

namespace varnel {

// Large enough that handing a batch on, and the wake-ups that go with it,
// cost little against its work, and that the lines of a batch go to the file
// as they are, without a copy into the file's own buffer; small enough that
// the batches in flight (one a worker, the one being filled and the one being
// delivered) stay within about 20 MiB, their lines included.
inline constexpr std::size_t kBatchRecords = 8192;
// A batch of marks and short runs of records, as a file of many short
// sections gives, is handed on after this many of them.
inline constexpr std::size_t kBatchItems = 4096;

// A run of consecutive records of one section, or a mark for the consumers.
// Kept small and free of storage of its own: a file of many short sections
// makes two items a record.
struct PipelineItem {
  enum class Kind { kRecords, kFileStart, kSection, kFileEnd };

  Kind kind = Kind::kRecords;
  // kRecords: the batch's records from `first` on, of its date `date`, the
  // first of them at `place`; how many of them passed the filter.
  std::size_t first = 0;
  std::size_t count = 0;
  std::size_t date = 0;
  RecordPlace place;
  std::uint64_t passed = 0;
  // Marks: the batch's texts from `text` on. kFileStart: listed name and
  // path; kSection: tag and date text; kFileEnd: the read status's message,
  // when it failed.
  std::size_t text = 0;
  std::uint32_t file_index = 0;
  bool read_failed = false;  // kFileEnd
};

// Records and marks in their order. The batch holds its own copy of the
// records, so that the scanner reads on into its own buffer at once.
struct RecordBatch {
  std::vector<std::uint8_t> records;  // room for kBatchRecords
  std::vector<std::uint8_t> takes_day_before;
  std::size_t record_count = 0;
  // Items, dates and texts are kept with their storage from one use to the
  // next.
  std::vector<PipelineItem> items;
  std::size_t item_count = 0;
  std::vector<SectionDate> dates;
  std::size_t date_count = 0;
  std::vector<std::string> texts;
  std::size_t text_count = 0;
  std::vector<RecordBuffer> encoded;  // one per consumer
  // For each item and consumer, the end of what the consumer's encoder had
  // appended after it.
  std::vector<std::size_t> ends;
  bool done = false;

  RecordBatch() : records(kBatchRecords * kRecordSize), takes_day_before(kBatchRecords) {}

  std::span<const PipelineItem> used_items() const { return std::span(items).first(item_count); }
  PipelineItem& NextItem() {
    if (item_count == items.size()) items.emplace_back();
    return items[item_count++];
  }
  std::size_t AddDate(const SectionDate& date) {
    if (date_count == dates.size()) dates.emplace_back();
    dates[date_count] = date;
    return date_count++;
  }
  std::size_t AddText(std::string_view text) {
    if (text_count == texts.size()) texts.emplace_back();
    texts[text_count] = text;
    return text_count++;
  }
  std::string_view text(std::size_t i) const { return texts[i]; }
  void Clear() {
    record_count = 0;
    item_count = 0;
    date_count = 0;
    text_count = 0;
    done = false;
  }
};

}  // namespace varnel

#endif  // VARNEL_RUN_RECORD_BATCH_H_
