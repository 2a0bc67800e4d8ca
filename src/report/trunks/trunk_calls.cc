// Finds a trunk group's stream among those one thread has gathered, writes
// the calls that a plain word cannot hold, and hands out the chunks the
// streams grow by.
#include "report/trunks/trunk_calls.h"

#include <algorithm>

#include "report/call_time.h"

namespace varnel {
namespace {

// A new stream's first chunk, and the most a chunk takes: 16 KiB, enough
// that a busy group's chunks are seldom changed.
constexpr std::uint32_t kFirstChunk = 8;
constexpr std::uint32_t kLargestChunk = 4096;
// 256 KiB: a slab is left with at most a sixteenth unused.
constexpr std::uint32_t kSlabWords = 65536;

}  // namespace

std::uint32_t TrunkCalls::NewPlace(TrunkGroup group) {
  const std::size_t key = KeyOf(group);
  std::unique_ptr<PlaceBlock>& block = places_[key / kBlockKeys];
  if (block == nullptr) block = std::make_unique<PlaceBlock>();
  streams_.emplace_back().group = group;
  (*block)[key % kBlockKeys] = static_cast<std::uint32_t>(streams_.size());
  return static_cast<std::uint32_t>(streams_.size() - 1);
}

void TrunkCalls::AddSlowly(Stream& stream, std::int64_t start, std::uint32_t duration) {
  const std::uint64_t second =
      static_cast<std::uint64_t>(start) - static_cast<std::uint64_t>(stream.day_start);
  if (second < kSecondsPerDay && duration < kLongCall) {
    Reserve(stream, 1);
    *stream.next++ = static_cast<std::uint32_t>(second << kDurationBits | duration);
    return;
  }
  const std::int32_t day = DayOf(start);
  stream.day_start = DayStart(day);
  stream.first_day = std::min(stream.first_day, day);
  stream.last_day = std::max(stream.last_day, day);
  Reserve(stream, kEscapedWords);
  for (const std::uint32_t word :
       {kEscape, static_cast<std::uint32_t>(day),
        static_cast<std::uint32_t>(start - stream.day_start), duration}) {
    *stream.next++ = word;
  }
}

void TrunkCalls::Reserve(Stream& stream, std::uint32_t words) {
  if (static_cast<std::size_t>(stream.end - stream.next) >= words) return;
  std::uint32_t size = kFirstChunk;
  if (stream.last_chunk != kNoChunk) {
    Chunk& last = chunks_[stream.last_chunk];
    last.size = static_cast<std::uint32_t>(stream.next - last.words);
    size = std::min(2 * (last.size + static_cast<std::uint32_t>(stream.end - stream.next)),
                    kLargestChunk);
  }
  const auto index = static_cast<std::uint32_t>(chunks_.size());
  chunks_.push_back({TakeWords(size), 0, kNoChunk});
  if (stream.last_chunk == kNoChunk) {
    stream.first_chunk = index;
    stream.first_words = chunks_.back().words;
  } else {
    chunks_[stream.last_chunk].next = index;
  }
  stream.last_chunk = index;
  stream.next = chunks_.back().words;
  stream.end = stream.next + size;
}

std::uint32_t* TrunkCalls::TakeWords(std::uint32_t count) {
  if (slab_left_ < count) {
    // Left uninitialised: the system gives a page only when it is written.
    slabs_.emplace_back(new std::uint32_t[kSlabWords]);
    slab_next_ = slabs_.back().get();
    slab_left_ = kSlabWords;
  }
  std::uint32_t* words = slab_next_;
  slab_next_ += count;
  slab_left_ -= count;
  return words;
}

}  // namespace varnel
