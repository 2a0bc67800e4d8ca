// The calls of each trunk group as one thread gathers them for the trunk
// figures: about four bytes a call, merged with the other threads' at the
// end.
#ifndef VARNEL_REPORT_TRUNKS_TRUNK_CALLS_H_
#define VARNEL_REPORT_TRUNKS_TRUNK_CALLS_H_

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "output/call_moment.h"
#include "report/trunks/trunk_group.h"

namespace varnel {

// The calls of the trunk groups that one thread counts; any number of
// threads each fill their own.
//
// A group's calls are kept as they come, in a stream of 32-bit words. A
// plain word holds a call of the stream's day: its second of the day in the
// high 17 bits and its duration, below 2^15 s, in the low 15. A call of
// another day, or a longer one, takes four words: kEscape, its day, its
// second of the day and its duration; its day becomes the stream's. The
// calls of a section share their day, and nearly every call lasts less than
// nine hours: nearly every call takes one word.
//
// The words lie in chunks that double in size as a stream grows, taken from
// large slabs: a stream grows without being copied, the thousands of short
// streams of a run with many groups cost no allocation each, and all go
// with their slabs.
class TrunkCalls {
 public:
  // Midnight at the start of 0000/01/01, in seconds since 1970/01/01: calls
  // are handed on as seconds from it, which are never negative for the dates
  // a record gives, and count the quarter hours of each day from 0.
  static constexpr std::int64_t kEarliestStart = -62167219200;

  TrunkCalls() = default;
  TrunkCalls(TrunkCalls&&) = default;
  TrunkCalls& operator=(TrunkCalls&&) = default;

  // Both directions' groups numbered in one range, the outgoing first, each
  // direction by id.
  static constexpr std::size_t kKeys = std::size_t{2} << 16;
  static std::size_t KeyOf(TrunkGroup group) {
    return std::size_t{static_cast<std::uint8_t>(group.direction)} << 16 | group.id;
  }

  // Places by group, in blocks of groups of neighbouring keys made as their
  // first group comes: a lookup is two loads, and a run's few dozen groups
  // take a few blocks.
  static constexpr std::size_t kBlockKeys = 256;
  using PlaceBlock = std::array<std::uint32_t, kBlockKeys>;  // one past the place; 0 for none
  // The block of keys from `block` * kBlockKeys on; null when no group of
  // them came.
  const PlaceBlock* places(std::size_t block) const { return places_[block].get(); }

  // The place of a group's stream, for Add; the same for the same group.
  std::uint32_t PlaceOf(TrunkGroup group) {
    const std::size_t key = KeyOf(group);
    if (const auto& block = places_[key / kBlockKeys]; block != nullptr) {
      if (const std::uint32_t place = (*block)[key % kBlockKeys]; place != 0) return place - 1;
    }
    return NewPlace(group);
  }

  // Asks the processor for where the group's place lies, ahead of Add.
  void PrefetchPlace(TrunkGroup group) const {
    const std::size_t key = KeyOf(group);
    if (const auto& block = places_[key / kBlockKeys]; block != nullptr) {
      __builtin_prefetch(&(*block)[key % kBlockKeys]);
    }
  }

  // `start` lies in the years 0000 to 9999, as every valid record date does.
  void Add(std::uint32_t place, std::int64_t start, std::uint32_t duration) {
    Stream& stream = streams_[place];
    ++stream.calls;
    const std::uint64_t second =
        static_cast<std::uint64_t>(start) - static_cast<std::uint64_t>(stream.day_start);
    if (second < kSecondsPerDay && duration < kLongCall && stream.next != stream.end) {
      *stream.next++ = static_cast<std::uint32_t>(second << kDurationBits | duration);
    } else {
      AddSlowly(stream, start, duration);
    }
  }
  void Add(TrunkGroup group, std::int64_t start, std::uint32_t duration) {
    Add(PlaceOf(group), start, duration);
  }

  // The groups counted so far, each at its place.
  std::uint32_t groups() const { return static_cast<std::uint32_t>(streams_.size()); }
  TrunkGroup group(std::uint32_t place) const { return streams_[place].group; }
  std::uint64_t calls(std::uint32_t place) const { return streams_[place].calls; }
  // The first and the last day of the group's calls, in days since
  // 1970/01/01.
  std::int32_t first_day(std::uint32_t place) const { return streams_[place].first_day; }
  std::int32_t last_day(std::uint32_t place) const { return streams_[place].last_day; }

  // Calls visit(offset, duration) for each call of the group at `place` in
  // the order it came, `offset` being the seconds from kEarliestStart to its
  // start.
  template <typename Visit>
  void ForEachCall(std::uint32_t place, Visit&& visit) const;

  // Ask the processor for what ForEachCall reads first, ahead of it: the
  // group's stream, and once that has come, its first chunk and words. A
  // run of many small groups would otherwise wait on memory at each.
  void PrefetchStream(std::uint32_t place) const { __builtin_prefetch(&streams_[place]); }
  void PrefetchCalls(std::uint32_t place) const {
    const Stream& stream = streams_[place];
    __builtin_prefetch(&chunks_[stream.first_chunk]);
    __builtin_prefetch(stream.first_words);
  }

 private:
  static constexpr int kDurationBits = 15;
  static constexpr std::uint32_t kLongCall = std::uint32_t{1} << kDurationBits;
  // No plain word: its second of the day would be past the day's end.
  static constexpr std::uint32_t kEscape = 0xFFFFFFFF;
  static constexpr std::uint32_t kEscapedWords = 4;
  static constexpr std::uint32_t kNoChunk = std::numeric_limits<std::uint32_t>::max();

  struct Chunk {
    std::uint32_t* words = nullptr;
    std::uint32_t size = 0;  // its words in use, once the stream has moved on
    std::uint32_t next = kNoChunk;
  };
  // A line each: with thousands of groups every call reads its stream's
  // fields from memory, once.
  struct alignas(64) Stream {
    std::int64_t day_start = std::numeric_limits<std::int64_t>::max();  // of the plain words
    // The free words of the stream's last chunk.
    std::uint32_t* next = nullptr;
    std::uint32_t* end = nullptr;
    std::uint64_t calls = 0;
    // Known from the escapes alone, as every day of the stream's calls
    // begins with one.
    std::int32_t first_day = std::numeric_limits<std::int32_t>::max();
    std::int32_t last_day = std::numeric_limits<std::int32_t>::min();
    TrunkGroup group;
    std::uint32_t first_chunk = kNoChunk;
    std::uint32_t last_chunk = kNoChunk;
    const std::uint32_t* first_words = nullptr;  // of the first chunk
  };
  std::uint32_t NewPlace(TrunkGroup group);
  void AddSlowly(Stream& stream, std::int64_t start, std::uint32_t duration);
  // Makes room for `words` more in the stream's last chunk.
  void Reserve(Stream& stream, std::uint32_t words);
  std::uint32_t* TakeWords(std::uint32_t count);

  std::array<std::unique_ptr<PlaceBlock>, kKeys / kBlockKeys> places_;
  std::vector<Stream> streams_;
  std::vector<Chunk> chunks_;
  std::vector<std::unique_ptr<std::uint32_t[]>> slabs_;
  std::uint32_t* slab_next_ = nullptr;
  std::uint32_t slab_left_ = 0;
};

template <typename Visit>
void TrunkCalls::ForEachCall(std::uint32_t place, Visit&& visit) const {
  const Stream& stream = streams_[place];
  std::uint64_t day_offset = 0;
  for (std::uint32_t c = stream.first_chunk; c != kNoChunk; c = chunks_[c].next) {
    const Chunk& chunk = chunks_[c];
    const std::size_t size =
        c == stream.last_chunk ? static_cast<std::size_t>(stream.next - chunk.words) : chunk.size;
    const std::span<const std::uint32_t> words(chunk.words, size);
    // An escaped call never straddles two chunks.
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::uint32_t word = words[i];
      if (word != kEscape) {
        visit(day_offset + (word >> kDurationBits), word & (kLongCall - 1));
        continue;
      }
      const auto day = static_cast<std::int32_t>(words[i + 1]);
      day_offset = static_cast<std::uint64_t>(std::int64_t{day} * kSecondsPerDay - kEarliestStart);
      visit(day_offset + words[i + 2], words[i + 3]);
      i += kEscapedWords - 1;
    }
  }
}

}  // namespace varnel

#endif  // VARNEL_REPORT_TRUNKS_TRUNK_CALLS_H_
