// BlockReader serves a stream's bytes out of large blocks, and lends a block to
// other threads without copying it.
#ifndef VARNEL_BILLING_BLOCK_READER_H_
#define VARNEL_BILLING_BLOCK_READER_H_

#include <cstdint>
#include <memory>
#include <span>

#include "billing/byte_stream.h"

namespace varnel {

// A block of the stream's bytes lent out by a BlockReader: its bytes stay as
// they are for as long as it is held, whichever thread holds it.
using LentBlock = std::shared_ptr<const std::uint8_t[]>;

// Serves reads at byte offsets of a stream out of large blocks, so that a
// record costs no system call and memory does not grow with the stream. Reads
// move forward only, except back to offset 0 while the first block is still
// held, which is all that a billing file's walk needs.
class BlockReader {
 public:
  explicit BlockReader(ByteStream& stream);

  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // The bytes from `offset` to the end of what is held: at least `count`
  // unless the stream ends first. Inline, as a walk asks twice at every
  // section start and the bytes are nearly always held already.
  std::span<const std::uint8_t> ViewFrom(std::uint64_t offset, std::size_t count) {
    if (offset < start_) return {};
    if (offset + count > start_ + filled_ && !at_end_) ReadFor(offset, count);
    if (offset >= start_ + filled_) return {};
    const auto from = static_cast<std::size_t>(offset - start_);
    return std::span<const std::uint8_t>(block_.get(), filled_).subspan(from);
  }

  // Exactly `count` bytes at `offset`, or fewer at the end of the stream.
  std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t count) {
    const auto bytes = ViewFrom(offset, count);
    return bytes.first(bytes.size() < count ? bytes.size() : count);
  }

  // The block that the views since the last read lie in. The next read that
  // drops bytes goes to another block instead, taken back from the ones
  // lent before once nobody holds them, so that a reader that lends every
  // block reuses a few and takes no fresh memory.
  LentBlock Lend();

 private:
  class Pool;

  // Drops what lies before `offset` and reads on until `count` bytes from
  // `offset` are held or the stream ends.
  void ReadFor(std::uint64_t offset, std::size_t count);
  // Drops what lies before `offset`, all that was read when `offset` lies
  // beyond it.
  void Drop(std::uint64_t offset);

  ByteStream& stream_;
  std::shared_ptr<Pool> pool_;  // also held by every lent block
  std::shared_ptr<std::uint8_t[]> block_;
  bool lent_ = false;
  std::uint64_t start_ = 0;  // stream offset of block_[0]
  std::size_t filled_ = 0;
  bool at_end_ = false;
};

}  // namespace varnel

#endif  // VARNEL_BILLING_BLOCK_READER_H_
