#include "billing/input_walker.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "billing/fixed_text.h"
#include "billing/record_layout.h"

namespace varnel {
namespace {

// Serves the walker's reads at byte offsets out of large blocks, so that a
// record costs no system call. The walk moves forward only, except once back
// to offset 0 after the first header scan, which the first block still holds.
class BlockReader {
 public:
  explicit BlockReader(ByteStream& stream) : stream_(stream), buffer_(kBlockSize) {}

  // Up to `count` bytes at `offset`; fewer only at the end of the stream.
  std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t count) {
    if (offset < start_) return {};
    while (offset + count > start_ + filled_ && !at_end_) Refill(offset);
    if (offset >= start_ + filled_) return {};
    const std::size_t from = static_cast<std::size_t>(offset - start_);
    return std::span<const std::uint8_t>(buffer_).subspan(from, std::min(count, filled_ - from));
  }

 private:
  static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

  // Drops what lies before `offset` (what was read so far when `offset` lies
  // beyond it) and reads the next block behind what is kept.
  void Refill(std::uint64_t offset) {
    const std::uint64_t keep_from = std::min(offset, start_ + filled_);
    const auto drop = static_cast<std::size_t>(keep_from - start_);
    std::memmove(buffer_.data(), buffer_.data() + drop, filled_ - drop);
    start_ = keep_from;
    filled_ -= drop;
    const std::span<std::uint8_t> free_space = std::span(buffer_).subspan(filled_);
    const std::size_t got = stream_.Read(free_space);
    filled_ += got;
    if (got < free_space.size()) at_end_ = true;
  }

  ByteStream& stream_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t start_ = 0;  // stream offset of buffer_[0]
  std::size_t filled_ = 0;
  bool at_end_ = false;
};

// Compared a character at a time: the digit decoder has just written them one
// by one, and a wider read would wait for those writes to land.
bool StartsWithMarker(std::string_view text) {
  if (text.size() < kSectionMarker.size()) return false;
  for (std::size_t i = 0; i < kSectionMarker.size(); ++i) {
    if (text[i] != kSectionMarker[i]) return false;
  }
  return true;
}

bool AllDigits(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](std::uint8_t b) { return b >= '0' && b <= '9'; });
}

}  // namespace

std::string_view TagFromName(std::string_view listed_name) {
  if (listed_name.size() < 6) return {};
  return listed_name.substr(5, 4);
}

std::string SectionDateText(int year, std::string_view tag) {
  std::string text = std::to_string(year);
  text += '/';
  text += tag.substr(tag.size() - std::min<std::size_t>(tag.size(), 2));
  text += '/';
  text += tag.substr(0, 2);
  return text;
}

Status WalkInputFile(ByteStream& input, std::string_view listed_name, const WalkOptions& options,
                     RecordValues& values, const SectionStartAction& on_section,
                     const RecordAction& on_record) {
  BlockReader reader(input);
  bool hour19_seen = false;
  bool first_scan = true;
  std::uint64_t header_offset = 0;
  for (;;) {
    // Bytes past the end of the file are never digits, so a file that ends
    // inside a header takes its tag from the name as well.
    const auto tag_bytes = reader.View(header_offset + kHeaderTagOffset, kHeaderTagSize);
    FixedText<kHeaderTagSize> tag;
    std::uint64_t record_offset = header_offset + kHeaderSize;
    if (tag_bytes.size() == kHeaderTagSize && AllDigits(tag_bytes)) {
      for (std::uint8_t b : tag_bytes) tag.push_back(static_cast<char>(b));
    } else {
      for (char c : TagFromName(listed_name)) tag.push_back(c);
      // Only a file's first header may be missing: the file then starts with
      // records. Going back to the start from a later header would meet the
      // same header again and never end.
      if (first_scan) record_offset = 0;
    }
    first_scan = false;

    if (!on_section(tag.view())) return input.status();
    const SectionDate date = MakeSectionDate(SectionDateText(options.today_year(), tag.view()));

    for (;;) {
      const auto bytes = reader.View(record_offset, kRecordReadSize);
      // A short read at the end of the file holds no record, only what is left
      // of one.
      if (bytes.size() < kRecordSize) return input.status();
      const CallRecord record = bytes.first<kRecordSize>();
      DecodeCalledNumber(record, values);
      if (StartsWithMarker(values[FieldId::kCalledNumber].Text())) {
        header_offset = record_offset;
        hour19_seen = false;
        break;
      }
      DecodeRecordFields(record, date, hour19_seen, options.area_code, values);
      record_offset += kRecordSize;
      if (!on_record(values)) return input.status();
      if (bytes.size() < kRecordReadSize) return input.status();
    }
  }
}

}  // namespace varnel
