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
// the batches in flight (see kMinBatchesInFlight) stay within about 20 MiB,
// their lines included.
inline constexpr std::size_t kBatchRecords = 8192;
// The batches in flight are one a worker, the one being filled and the one
// being delivered, and never fewer than this: with few workers, so few leave
// the writing thread waiting whenever the oldest batch's worker or the
// reading thread falls behind for a moment, as they do when the threads
// outnumber the processors. Eight workers take as many as this.
inline constexpr std::size_t kMinBatchesInFlight = 10;
// A batch of marks and short runs of records, as a file of many short
// sections gives, is handed on after this many of them.
inline constexpr std::size_t kBatchItems = 4096;

// A run of consecutive records of one section, or a mark for the consumers.
// Kept small and free of storage of its own: a file of many short sections
// makes one item a record. A section's mark carries the first run of its
// records, so that such a file costs no more items than it has sections.
struct PipelineItem {
  enum class Kind : std::uint8_t { kRecords, kFileStart, kSection, kSections, kFileEnd };

  Kind kind = Kind::kRecords;
  bool read_failed = false;  // kFileEnd
  // kRecords and kSection: the batch's records from `first` on, of its date
  // `date`, the first of them at `offset` of the file and section given.
  // kSections: the batch's sections from `first` on, each a mark and its
  // records, of the date `date`; their records lie among the file's bytes
  // from `bytes` on, the byte at `offset` of the file first, headers
  // included, and their date rules from `flags` on; the first is the section
  // `section_index`.
  std::uint32_t file_index = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::uint32_t date = 0;
  // Marks: the batch's characters from `text` on, the first text's
  // `text_sizes[0]` of them, then the second's. kFileStart: listed name and
  // path; kSection: tag and date text; kFileEnd: the read status's message,
  // when it failed.
  std::uint32_t text = 0;
  std::uint32_t text_sizes[2] = {};
  std::uint32_t flags = 0;
  std::uint64_t offset = 0;
  std::uint64_t section_index = 0;
  // Where the records lie, in a block the batch holds or, for kRecords and
  // kSection, in its own copy.
  const std::uint8_t* bytes = nullptr;

  bool has_records() const { return kind == Kind::kRecords || kind == Kind::kSection; }
  RecordPlace place() const { return {offset, file_index, section_index}; }
};

// Records and marks in their order. The batch holds the reader's blocks that
// its records lie in, until they are delivered, so that the scanner reads on
// into another block at once; records that come in no such block are copied.
struct RecordBatch {
  std::vector<LentBlock> blocks;
  std::vector<std::uint8_t> records;  // room for kBatchRecords once a copy is made
  std::vector<std::uint8_t> takes_day_before;
  std::size_t record_count = 0;  // the date rules in takes_day_before
  // Items, dates and texts are kept with their storage from one use to the
  // next.
  std::vector<PipelineItem> items;
  std::size_t item_count = 0;
  std::vector<SectionDate> dates;
  std::size_t date_count = 0;
  std::string chars;  // the marks' texts, one after the other
  // kSections items: the sections and their records' date rules.
  std::vector<ScanSection> sections;
  std::size_t section_count = 0;
  std::vector<std::uint8_t> section_flags;
  std::size_t section_flag_count = 0;
  // For each of those sections, what passed and the consumers' ends, as for
  // an item; written by the worker.
  std::vector<std::uint32_t> section_passed;
  std::vector<std::size_t> section_ends;
  std::vector<RecordBuffer> encoded;  // one per consumer
  // For each item, how many of its records passed the filter; written by the
  // worker, apart from the items, which only the caller's thread writes.
  std::vector<std::uint32_t> passed;
  // For each item and consumer, the end of what the consumer's encoder had
  // appended after it.
  std::vector<std::size_t> ends;
  bool done = false;

  RecordBatch() : takes_day_before(kBatchRecords) {}

  // Where the next copied records go; the room is taken once, so that the
  // runs copied before stay where they are.
  std::uint8_t* copy_room() {
    if (records.empty()) records.resize(kBatchRecords * kRecordSize);
    return records.data() + record_count * kRecordSize;
  }
  void Hold(const LentBlock& block) {
    if (blocks.empty() || blocks.back() != block) blocks.push_back(block);
  }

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
  // Makes `first` and `second` the texts of `mark`.
  void SetTexts(PipelineItem& mark, std::string_view first, std::string_view second = {}) {
    mark.text = static_cast<std::uint32_t>(chars.size());
    mark.text_sizes[0] = static_cast<std::uint32_t>(first.size());
    mark.text_sizes[1] = static_cast<std::uint32_t>(second.size());
    chars.append(first).append(second);
  }
  std::string_view text(const PipelineItem& mark, int i) const {
    const std::size_t at = mark.text + (i == 0 ? 0 : mark.text_sizes[0]);
    return std::string_view(chars).substr(at, mark.text_sizes[i]);
  }
  // All records of the batch, in `records` and among the raw bytes.
  std::size_t all_records() const { return record_count + section_flag_count; }
  void Clear() {
    blocks.clear();
    section_count = 0;
    section_flag_count = 0;
    record_count = 0;
    item_count = 0;
    date_count = 0;
    chars.clear();
    done = false;
  }
};

}  // namespace varnel

#endif  // VARNEL_RUN_RECORD_BATCH_H_
