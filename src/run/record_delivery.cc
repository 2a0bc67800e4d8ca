// The committer's side of the pipeline: a done batch's records and marks
// reach the consumers in their order.
#include <string>
#include <vector>

#include "run/record_batch.h"
#include "run/record_pipeline.h"

namespace varnel {

// The records between two marks reach each consumer in one Take. `*taken`
// counts those that every consumer took.
Status RecordPipeline::Deliver(const RecordBatch& batch, std::uint64_t* taken) const {
  const std::size_t consumers = consumers_.size();
  std::vector<std::size_t> from(consumers, 0);
  std::uint64_t pending = 0;
  const std::size_t* pending_ends = nullptr;
  const auto take = [&]() -> Status {
    if (pending == 0) return Status::Ok();
    for (std::size_t c = 0; c < consumers; ++c) {
      const std::string_view encoded = batch.encoded[c].view();
      Status status =
          consumers_[c]->Take(encoded.substr(from[c], pending_ends[c] - from[c]), pending);
      if (!status.ok()) return status;
      from[c] = pending_ends[c];
    }
    *taken += pending;
    pending = 0;
    return Status::Ok();
  };
  const auto mark = [&](const PipelineItem& item) -> Status {
    if (Status status = take(); !status.ok()) return status;
    return DeliverMark(batch, item);
  };
  for (const PipelineItem& item : batch.used_items()) {
    if (!item.has_records() || item.kind == PipelineItem::Kind::kSection) {
      if (Status status = mark(item); !status.ok()) return status;
    }
    if (!item.has_records() || item.count == 0) continue;
    // A kSections item told of by its first start alone passes on the
    // records of all its sections at once, as its last section's.
    const bool grouped = item.kind == PipelineItem::Kind::kSections;
    const std::size_t last = item.first + item.count - 1;
    if (grouped && !each_section_) {
      if (Status status = mark(item); !status.ok()) return status;
    }
    for (std::size_t k = grouped && !each_section_ ? last : item.first; k <= last; ++k) {
      if (grouped && each_section_) {
        if (Status status = mark(item); !status.ok()) return status;
      }
      pending += batch.passed[k];
      pending_ends = &batch.ends[k * consumers];
    }
  }
  return take();
}

Status RecordPipeline::DeliverMark(const RecordBatch& batch, const PipelineItem& mark) const {
  for (RecordConsumer* consumer : consumers_) {
    Status status;
    switch (mark.kind) {
      case PipelineItem::Kind::kFileStart:
        status = consumer->StartFile({batch.text(mark, 0), batch.text(mark, 1), mark.file_index,
                                      batch.text(mark, 2), mark.exchange});
        break;
      case PipelineItem::Kind::kSection:
      case PipelineItem::Kind::kSections:
        status = consumer->StartSection(batch.text(mark, 0), batch.text(mark, 1));
        break;
      case PipelineItem::Kind::kFileEnd:
        if (mark.bytes_read) consumer->FileRead(*mark.bytes_read);
        status = consumer->EndFile(
            mark.read_failed ? Status::IOError(std::string(batch.text(mark, 0))) : Status::Ok());
        break;
      case PipelineItem::Kind::kRecords:
        break;
    }
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

}  // namespace varnel
