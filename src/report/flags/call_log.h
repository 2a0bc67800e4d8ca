// One worker's calls, kept for the rules that look at a line's calls side by
// side (overlap, burst, above_baseline), in 16 bytes a call.
#ifndef VARNEL_REPORT_FLAGS_CALL_LOG_H_
#define VARNEL_REPORT_FLAGS_CALL_LOG_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "report/call_time.h"

namespace varnel {

// A call as the rules read it.
struct LineCall {
  std::int64_t start = 0;  // seconds since 1970/01/01 00:00:00
  std::uint32_t duration_s = 0;
  std::uint32_t units = 0;
  std::uint32_t file_index = 0;  // the run's input it came from
  std::int32_t day = 0;          // DayOf(start), as the log hands the call back
};

// The sums of some calls, and the starts of the first and the last of them.
struct CallSums {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::uint64_t calls = 0;
  std::uint64_t duration_s = 0;
  std::uint64_t units = 0;
  std::uint32_t file_index = 0;  // the last of the inputs the calls came from

  // The calls may come in any order.
  void Add(const LineCall& call) {
    first = calls == 0 ? call.start : std::min(first, call.start);
    last = calls == 0 ? call.start : std::max(last, call.start);
    ++calls;
    duration_s += call.duration_s;
    units += call.units;
    file_index = std::max(file_index, call.file_index);
  }
  // The same for a call that starts no sooner than those before it.
  void AddLater(const LineCall& call) {
    if (calls == 0) first = call.start;
    last = call.start;
    ++calls;
    duration_s += call.duration_s;
    units += call.units;
    file_index = std::max(file_index, call.file_index);
  }
  void Merge(const CallSums& other) {
    if (other.calls == 0) return;
    first = calls == 0 ? other.first : std::min(first, other.first);
    last = calls == 0 ? other.last : std::max(last, other.last);
    calls += other.calls;
    duration_s += other.duration_s;
    units += other.units;
    file_index = std::max(file_index, other.file_index);
  }
};

// A call and its line, the calling number as FlagRules names it: no line is 0.
struct LoggedCall {
  std::uint64_t line = 0;
  LineCall call;
};

// The calls of a worker, spread over kParts parts by their line, so that all
// the calls of a line lie in one part of every worker's log and each part
// can be judged on a thread of its own. A call takes 16 bytes: its line, its
// start as seconds since 2000/01/01 in 32 bits, its duration in 18 bits and
// its units in 14; the few that do not fit are kept whole. The input a call
// came from is kept once for each change of input, not with every call.
class CallLog {
 public:
  static constexpr unsigned kPartBits = 8;
  static constexpr std::size_t kParts = std::size_t{1} << kPartBits;

  // Every bit of a line mixed into every bit of the hash: a short number's
  // key has zeros in its low bits.
  static std::uint64_t HashOf(std::uint64_t line) {
    std::uint64_t h = line ^ (line >> 33);
    h *= 0xFF51AFD7ED558CCDu;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53u;
    return h ^ (h >> 33);
  }
  static std::size_t PartOf(std::uint64_t line) {
    return static_cast<std::size_t>(HashOf(line) >> (64 - kPartBits));
  }

  // Inlined where calls are counted, so that a call's fields, just stored
  // apart by the caller, are not read back from memory as one.
  [[gnu::always_inline]] void Add(std::uint64_t line, const LineCall& call) {
    if (call.file_index != file_index_) StartFile(call.file_index);
    const std::int64_t since = call.start - kEpoch;
    const std::size_t part = PartOf(line);
    if (since < INT32_MIN || since > INT32_MAX || call.duration_s >= (1u << kDurationBits) ||
        call.units >= (1u << kUnitsBits)) {
      parts_[part].whole.push_back({line, call});
      return;
    }
    Tail& tail = tails_[part];
    if (tail.next == tail.end) NewChunk(part);
    *tail.next++ = {line, static_cast<std::int32_t>(since),
                    call.duration_s << kUnitsBits | call.units};
#if defined(__GNUC__)
    // The parts' tails are too many for the processor to foresee: the cache
    // line after next is asked for as a line is begun.
    if ((reinterpret_cast<std::uintptr_t>(tail.next) & 63) == 16) {
      __builtin_prefetch(tail.next + 7, 1);
    }
#endif
  }

  // Calls f(line, call) for each call of `part`, always in the same order,
  // its day set, or left 0 when the caller has it already.
  template <bool kDated = true, typename F>
  void ForEachInPart(std::size_t part, F&& f) const;
  // The same, f(line, day), with nothing else of the calls.
  template <typename F>
  void ForEachLineInPart(std::size_t part, F&& f) const;
  std::size_t PartSize(std::size_t part) const {
    return PackedIn(part) + parts_[part].whole.size();
  }
  // Forgets the calls of `part`; their memory goes with the log.
  void ClearPart(std::size_t part) {
    parts_[part] = Part();
    tails_[part] = Tail();
  }

 private:
  static constexpr std::int64_t kEpoch = 946684800;  // 2000/01/01 00:00:00
  static constexpr unsigned kUnitsBits = 14;
  static constexpr unsigned kDurationBits = 32 - kUnitsBits;
  // Small enough that the unfilled end of each part's last chunk, in every
  // worker, stays a small part of the memory. The chunks are cut from slabs:
  // the memory is asked of the system in large pieces, as the chunks of a
  // slab are written one after the other.
  static constexpr std::size_t kChunk = 128;
  static constexpr std::size_t kSlab = 512 * kChunk;

  // Without default values, so that a chunk is not written before it is
  // used.
  struct PackedCall {
    std::uint64_t line;
    std::int32_t since_epoch;
    std::uint32_t duration_units;
  };
  struct Part {
    std::vector<PackedCall*> chunks;
    std::vector<LoggedCall> whole;
  };
  // Where a part's next call goes, apart from the rest so that adding a
  // call reads a few cache lines only.
  struct Tail {
    PackedCall* next = nullptr;
    PackedCall* end = nullptr;
  };
  // From the call `from[part]` of each part on, the calls came from input
  // `file_index`.
  struct FileStart {
    std::uint32_t file_index;
    std::array<std::size_t, kParts> from;
  };

  // 2000/01/01 is the first second of its day.
  static constexpr std::int32_t kEpochDay = static_cast<std::int32_t>(kEpoch / 86400);
  static std::int32_t DayOfSince(std::int32_t since_epoch) {
    std::int32_t day = since_epoch / 86400;
    if (day * 86400 > since_epoch) --day;
    return kEpochDay + day;
  }
  // Calls chunk(calls, file_index) for each stretch of packed calls of one
  // input, in order, then whole(call) for each call kept whole.
  template <typename Chunk, typename Whole>
  void ForEachChunkInPart(std::size_t part, Chunk&& chunk, Whole&& whole) const;

  std::size_t PackedIn(std::size_t part) const {
    const std::vector<PackedCall*>& chunks = parts_[part].chunks;
    if (chunks.empty()) return 0;
    return (chunks.size() - 1) * kChunk +
           static_cast<std::size_t>(tails_[part].next - chunks.back());
  }
  void StartFile(std::uint32_t file_index);
  void NewChunk(std::size_t part);

  std::array<Tail, kParts> tails_;
  std::array<Part, kParts> parts_;
  std::vector<FileStart> file_starts_;
  std::uint32_t file_index_ = UINT32_MAX;
  std::vector<std::unique_ptr<PackedCall[]>> slabs_;
  PackedCall* slab_next_ = nullptr;
  std::size_t slab_left_ = 0;
};

template <typename Chunk, typename Whole>
void CallLog::ForEachChunkInPart(std::size_t index, Chunk&& chunk_calls, Whole&& whole) const {
  const Part& part = parts_[index];
  const std::size_t packed = PackedIn(index);
  std::size_t next_start = 0;
  std::uint32_t file_index = 0;
  for (std::size_t c = 0; c < part.chunks.size(); ++c) {
    const std::size_t first = c * kChunk;
    const std::size_t count = std::min(kChunk, packed - first);
#if defined(__GNUC__)
    // The chunks lie apart: the next one's start is asked for ahead.
    if (c + 1 < part.chunks.size()) {
      for (std::size_t line = 0; line < 4; ++line) {
        __builtin_prefetch(part.chunks[c + 1] + 4 * line);
      }
    }
#endif
    // A chunk's calls came from one input, or, seldom, from the inputs that
    // start within it, each from its place.
    std::size_t from = 0;
    while (from < count) {
      while (next_start < file_starts_.size() &&
             file_starts_[next_start].from[index] <= first + from) {
        file_index = file_starts_[next_start++].file_index;
      }
      std::size_t to = count;
      if (next_start < file_starts_.size()) {
        to = std::min(count, std::max(from + 1, file_starts_[next_start].from[index] - first));
      }
      chunk_calls(std::span<const PackedCall>(part.chunks[c] + from, to - from), file_index);
      from = to;
    }
  }
  for (const LoggedCall& call : part.whole) whole(call);
}

template <typename F>
void CallLog::ForEachLineInPart(std::size_t index, F&& f) const {
  ForEachChunkInPart(
      index,
      [&](std::span<const PackedCall> calls, std::uint32_t) {
        for (const PackedCall& call : calls) f(call.line, DayOfSince(call.since_epoch));
      },
      [&](const LoggedCall& call) { f(call.line, DayOf(call.call.start)); });
}

template <bool kDated, typename F>
void CallLog::ForEachInPart(std::size_t index, F&& f) const {
  ForEachChunkInPart(
      index,
      [&](std::span<const PackedCall> calls, std::uint32_t file_index) {
        for (const PackedCall& call : calls) {
          f(call.line, LineCall{kEpoch + call.since_epoch, call.duration_units >> kUnitsBits,
                                call.duration_units & ((1u << kUnitsBits) - 1), file_index,
                                kDated ? DayOfSince(call.since_epoch) : 0});
        }
      },
      [&](const LoggedCall& call) {
        LineCall whole = call.call;
        whole.day = kDated ? DayOf(whole.start) : 0;
        f(call.line, whole);
      });
}

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_CALL_LOG_H_
