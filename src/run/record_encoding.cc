// The workers' side of the pipeline: a batch's records are filtered and
// encoded, item by item, and where each consumer's bytes end is kept for
// the committer.
#include <algorithm>
#include <charconv>

#include "run/record_batch.h"
#include "run/record_pipeline.h"

namespace varnel {
namespace {

// A trunk group as the record decode gives it: its id as a whole number, or
// empty text for none. A text that is no id, from a store written by hand,
// stays a text.
void SetGroup(SlotValue& slot, std::string_view text) {
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (!text.empty() && error == std::errc() && end == text.data() + text.size()) {
    slot.SetNumber(id);
  } else {
    slot.SetText(text);
  }
}

// Records given their values a short run at a time, in the encoders' room
// for them, and handed to every encoder each time the run is full.
class ValuesRun {
 public:
  ValuesRun(BatchEncoders& encoders, std::span<RecordBuffer> encoded)
      : to_(encoders.encoders), decoded_(encoders.decoded), encoded_(encoded) {
    if (decoded_.size() < kDecodedRun) decoded_.resize(kDecodedRun);
  }

  // Where the next record's values go; it joins the run once Keep is called.
  DecodedRecord& next() { return decoded_[count_]; }
  void Keep() {
    if (++count_ == kDecodedRun) HandOn();
  }
  // Hands on what is left: the records kept, in all.
  std::uint64_t Finish() {
    if (count_ > 0) HandOn();
    return passed_;
  }

 private:
  void HandOn() {
    const RecordRun values = RecordRun::Decoded(std::span(decoded_).first(count_));
    for (std::size_t c = 0; c < to_.size(); ++c) to_[c]->Encode(values, encoded_[c]);
    passed_ += count_;
    count_ = 0;
  }

  const std::vector<RecordEncoder*>& to_;
  std::vector<DecodedRecord>& decoded_;
  std::span<RecordBuffer> encoded_;
  std::size_t count_ = 0;
  std::uint64_t passed_ = 0;
};

}  // namespace

void RecordPipeline::Process(RecordBatch& batch, BatchEncoders& encoders) const {
  const std::size_t consumers = encoders.encoders.size();
  batch.encoded.resize(consumers);
  for (RecordBuffer& buffer : batch.encoded) buffer.Clear();
  batch.passed.resize(batch.section_count);
  batch.ends.resize(batch.section_count * consumers);
  const auto keep_ends = [&](std::size_t section) {
    for (std::size_t c = 0; c < consumers; ++c) {
      batch.ends[section * consumers + c] = batch.encoded[c].view().size();
    }
  };
  for (const PipelineItem& item : batch.used_items()) {
    if (!item.has_records() || item.count == 0) continue;
    if (item.is_carried) {
      batch.passed[item.first] =
          static_cast<std::uint32_t>(EncodeCarried(batch, item, encoders, batch.encoded));
      keep_ends(item.first);
      continue;
    }
    const RecordRun run = batch.Run(item, area_code_);
    const std::size_t last = item.first + item.count - 1;
    if (item.kind != PipelineItem::Kind::kSections || !each_section_) {
      // Told of as one, the sections are encoded as one, and delivered as
      // the last of them.
      batch.passed[last] = static_cast<std::uint32_t>(Encode(run, encoders, batch.encoded));
      keep_ends(last);
      continue;
    }
    std::size_t flag = 0;
    for (std::size_t k = 0; k < item.count; ++k) {
      RecordRun section = run;
      section.sections = run.sections.subspan(k, 1);
      const std::size_t count = section.sections[0].records.size() / kRecordSize;
      section.takes_day_before = run.takes_day_before.subspan(flag, count);
      section.section_index = run.section_index + k;
      flag += count;
      batch.passed[item.first + k] =
          static_cast<std::uint32_t>(Encode(section, encoders, batch.encoded));
      keep_ends(item.first + k);
    }
  }
}

std::uint64_t RecordPipeline::Encode(const RecordRun& run, BatchEncoders& encoders,
                                     std::span<RecordBuffer> encoded) const {
  const std::vector<RecordEncoder*>& to = encoders.encoders;
  if (!filter_) {
    // Encoder by encoder: each keeps its own tables in the caches over the run.
    for (std::size_t c = 0; c < to.size(); ++c) to[c]->Encode(run, encoded[c]);
    return run.takes_day_before.size();
  }
  // A filter needs every record's values, and the encoders then take those.
  ValuesRun values(encoders, encoded);
  run.ForEachRecord([&](CallRecord record, std::string_view date_text, const RecordPlace& place) {
    DecodedRecord& next = values.next();
    DecodeCallRecord(record, date_text, area_code_, next.values);
    if (!RecordPasses(next.values, *filter_)) return;
    next.place = place;
    next.bytes = record;
    next.origin = {};
    values.Keep();
  });
  return values.Finish();
}

std::uint64_t RecordPipeline::EncodeCarried(const RecordBatch& batch, const PipelineItem& item,
                                            BatchEncoders& encoders,
                                            std::span<RecordBuffer> encoded) const {
  ValuesRun run(encoders, encoded);
  for (const CarriedRecord& record : batch.carried_of(item)) {
    DecodedRecord& next = run.next();
    RecordValues& values = next.values;
    const auto texts = batch.texts(record);
    values[FieldId::kDate].SetText(texts[CarriedRecord::kDate]);
    values[FieldId::kTime].SetText(texts[CarriedRecord::kTime]);
    values[FieldId::kCallingNumber].SetText(texts[CarriedRecord::kCalling]);
    values[FieldId::kCalledNumber].SetText(texts[CarriedRecord::kCalled]);
    values[FieldId::kDuration].SetNumber(record.duration_s);
    values[FieldId::kUnits].SetNumber(record.units);
    SetGroup(values[FieldId::kOutgoingGroup], texts[CarriedRecord::kOutgoing]);
    SetGroup(values[FieldId::kIncomingGroup], texts[CarriedRecord::kIncoming]);
    // A store keeps the units a line shows, not the alternate units behind
    // them, which no output writes.
    values[FieldId::kAlternateUnits].SetNumber(0);
    if (filter_ && !RecordPasses(values, *filter_)) continue;
    next.place = {record.offset, item.file_index, item.exchange, item.section_index};
    next.bytes = {};
    next.origin = {texts[CarriedRecord::kKey], record.load};
    run.Keep();
  }
  return run.Finish();
}

}  // namespace varnel
