// The batch that carries records and the marks between them through the
// pipeline, from the reading thread to a worker and on to the consumers.
#ifndef VARNEL_RUN_RECORD_BATCH_H_
#define VARNEL_RUN_RECORD_BATCH_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "billing/record_layout.h"
#include "billing/section_scanner.h"
#include "output/record_consumer.h"
#include "output/record_source.h"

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
// A batch of marks and short sections, as a file of many short sections
// gives, is handed on after this many of either.
inline constexpr std::size_t kBatchItems = 4096;
// A filtered run decodes this many records that pass before the encoders
// take them: few enough that their values stay in the caches. Records read
// back from a store are made into values so many at a time too.
inline constexpr std::size_t kDecodedRun = 64;

// A record read back from a store as a batch carries it: its texts lie in
// the batch's characters from `text` on, one after the other, in the order
// of kCarriedTexts; its counts and place beside them. A few dozen bytes, where
// its RecordValues take most of a kilobyte: those are made on the worker, a
// short run at a time.
struct CarriedRecord {
  enum Text { kDate, kTime, kCalling, kCalled, kOutgoing, kIncoming, kKey, kCarriedTexts };

  std::uint64_t offset = 0;
  std::uint64_t duration_s = 0;
  std::uint64_t units = 0;
  std::int64_t load = 0;
  std::uint32_t text = 0;
  std::array<std::uint16_t, kCarriedTexts> sizes = {};
};

// Records of the batch, or a mark for the consumers. Kept small and free of
// storage of its own: a file of many short sections makes one item a
// section at the most.
struct PipelineItem {
  enum class Kind : std::uint8_t {
    kRecords,    // records that go on from what came before, with no mark
    kFileStart,  // a mark
    kSection,    // a section's start, with its first records if they came next
    kSections,   // several sections of one tag and date, each a start and its records
    kFileEnd,    // a mark
  };

  Kind kind = Kind::kRecords;
  bool read_failed = false;  // kFileEnd
  // kRecords and kSection: the records are the batch's carried ones from
  // `carried` on, `carried_count` of them, in the one section of the item.
  bool is_carried = false;
  std::optional<std::uint64_t> bytes_read;  // kFileEnd, when known
  std::uint32_t file_index = 0;
  std::uint32_t exchange = 0;
  // Records: the batch's sections from `first` on, `count` of them (none or
  // one but for kSections), of the batch's date `date`, their records' date
  // rules in the batch's flags from `flags` on; the first is the run's
  // section `section_index`.
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  std::uint32_t date = 0;
  std::uint32_t flags = 0;
  std::uint64_t section_index = 0;
  std::uint32_t carried = 0;
  std::uint32_t carried_count = 0;
  // Marks: the batch's characters from `text` on, the first text's
  // `text_sizes[0]` of them, then the second's and the third's. kFileStart:
  // listed name, path and exchange; kSection and kSections: tag and date
  // text; kFileEnd: the read status's message, when it failed.
  std::uint32_t text = 0;
  std::uint32_t text_sizes[3] = {};

  bool has_records() const {
    return kind == Kind::kRecords || kind == Kind::kSection || kind == Kind::kSections;
  }
};

// Records and marks in their order. The batch holds the reader's blocks that
// its records lie in, until they are delivered, so that the scanner reads on
// into another block at once; records that come in no such block are copied.
struct RecordBatch {
  std::vector<LentBlock> blocks;
  std::vector<std::uint8_t> copies;  // room for kBatchRecords once a copy is made
  std::size_t copied = 0;            // records in `copies`
  std::vector<std::uint8_t> takes_day_before;
  std::size_t record_count = 0;  // the date rules in takes_day_before
  // Items, sections, dates and texts are kept with their storage from one
  // use to the next.
  std::vector<PipelineItem> items;
  std::size_t item_count = 0;
  std::vector<SectionRecords> sections;
  std::size_t section_count = 0;
  std::vector<SectionDate> dates;
  std::size_t date_count = 0;
  std::string chars;  // the marks' texts and the carried records', one after the other
  std::vector<CarriedRecord> carried;
  std::size_t carried_count = 0;
  // Written by the worker. For each section, how many of its records passed
  // the filter, and for each section and consumer the end of what the
  // consumer's encoder had appended after it.
  std::vector<std::uint32_t> passed;
  std::vector<std::size_t> ends;
  std::vector<RecordBuffer> encoded;  // one per consumer
  bool done = false;

  RecordBatch() : takes_day_before(kBatchRecords) {}

  bool full() const {
    return record_count == kBatchRecords || carried_count == kBatchRecords ||
           item_count == kBatchItems || section_count == kBatchItems;
  }
  // Where the next copied records go; the room is taken once, so that the
  // records copied before stay where they are.
  std::uint8_t* copy_room() {
    if (copies.empty()) copies.resize(kBatchRecords * kRecordSize);
    return copies.data() + copied * kRecordSize;
  }
  void Hold(const LentBlock& block) {
    if (blocks.empty() || blocks.back() != block) blocks.push_back(block);
  }

  std::span<const PipelineItem> used_items() const { return std::span(items).first(item_count); }
  PipelineItem& NextItem() {
    if (item_count == items.size()) items.emplace_back();
    return items[item_count++];
  }
  PipelineItem* last_item() { return item_count == 0 ? nullptr : &items[item_count - 1]; }
  // A section of no records yet, the last of `item`.
  SectionRecords& NewSection(PipelineItem& item) {
    if (section_count == sections.size()) sections.emplace_back();
    if (item.count == 0) item.first = static_cast<std::uint32_t>(section_count);
    ++item.count;
    sections[section_count] = {};
    return sections[section_count++];
  }
  std::size_t AddDate(const SectionDate& date) {
    if (date_count == dates.size()) dates.emplace_back();
    dates[date_count] = date;
    return date_count++;
  }
  // Makes `first`, `second` and `third` the texts of `mark`.
  void SetTexts(PipelineItem& mark, std::string_view first, std::string_view second = {},
                std::string_view third = {}) {
    mark.text = static_cast<std::uint32_t>(chars.size());
    mark.text_sizes[0] = static_cast<std::uint32_t>(first.size());
    mark.text_sizes[1] = static_cast<std::uint32_t>(second.size());
    mark.text_sizes[2] = static_cast<std::uint32_t>(third.size());
    chars.append(first).append(second).append(third);
  }
  std::string_view text(const PipelineItem& mark, int i) const {
    std::size_t at = mark.text;
    for (int before = 0; before < i; ++before) at += mark.text_sizes[before];
    return std::string_view(chars).substr(at, mark.text_sizes[i]);
  }
  // Copies a record read back from a store into the batch, after the
  // carried ones before it. A text longer than a size holds is cut; only an
  // absurd area code makes one.
  void Carry(const SourceRecord& record) {
    if (carried_count == carried.size()) carried.emplace_back();
    CarriedRecord& next = carried[carried_count++];
    next.offset = record.offset;
    next.duration_s = record.duration_s;
    next.units = record.units;
    next.load = record.origin.load;
    next.text = static_cast<std::uint32_t>(chars.size());
    const std::string_view texts[CarriedRecord::kCarriedTexts] = {
        record.date,     record.time,     record.calling_number, record.called_number,
        record.og_group, record.ic_group, record.origin.key};
    for (int i = 0; i < CarriedRecord::kCarriedTexts; ++i) {
      const std::string_view text = texts[i].substr(0, UINT16_MAX);
      next.sizes[i] = static_cast<std::uint16_t>(text.size());
      chars.append(text);
    }
  }
  // The texts of a carried record, in the order of kCarriedTexts, found in
  // one walk over their sizes.
  std::array<std::string_view, CarriedRecord::kCarriedTexts> texts(
      const CarriedRecord& record) const {
    std::array<std::string_view, CarriedRecord::kCarriedTexts> found;
    const char* at = chars.data() + record.text;
    for (int i = 0; i < CarriedRecord::kCarriedTexts; ++i) {
      found[i] = std::string_view(at, record.sizes[i]);
      at += record.sizes[i];
    }
    return found;
  }
  std::span<const CarriedRecord> carried_of(const PipelineItem& item) const {
    return std::span(carried).subspan(item.carried, item.carried_count);
  }
  // The item's records as encoders take them.
  RecordRun Run(const PipelineItem& item, AreaCodeOption area_code) const {
    RecordRun run;
    run.sections = std::span(sections).subspan(item.first, item.count);
    std::size_t records = 0;
    for (const SectionRecords& section : run.sections) records += section.records.size();
    run.takes_day_before = std::span(takes_day_before).subspan(item.flags, records / kRecordSize);
    run.date = &dates[item.date];
    run.area_code = area_code;
    run.file_index = item.file_index;
    run.exchange = item.exchange;
    run.section_index = item.section_index;
    return run;
  }
  void Clear() {
    blocks.clear();
    copied = 0;
    record_count = 0;
    item_count = 0;
    section_count = 0;
    date_count = 0;
    chars.clear();
    carried_count = 0;
    done = false;
  }
};

// What a thread that encodes keeps of its own: an encoder of every consumer,
// in the consumers' order, and the values of a filtered run's records.
struct BatchEncoders {
  std::vector<RecordEncoder*> encoders;
  std::vector<DecodedRecord> decoded;
};

}  // namespace varnel

#endif  // VARNEL_RUN_RECORD_BATCH_H_
