// BlockReader's refills, and the pool that takes each lent block back from
// whichever thread lets go of it last.
#include "billing/block_reader.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace varnel {
namespace {

// Also the most that one view can hold, as a window never spans two blocks.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;

}  // namespace

// The blocks that nobody holds. A block comes back from whichever thread lets
// go of it last; the mutex also orders that thread's reads of the block
// before the reader's next writes into it.
class BlockReader::Pool : public std::enable_shared_from_this<Pool> {
 public:
  std::shared_ptr<std::uint8_t[]> Take() {
    std::unique_ptr<std::uint8_t[]> block;
    {
      const std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        block = std::move(free_.back());
        free_.pop_back();
      }
    }
    if (block == nullptr) block = std::make_unique_for_overwrite<std::uint8_t[]>(kBlockSize);
    // The deleter returns the block to the pool instead of freeing it. It owns a share of the
    // pool, so a block may outlive the reader.
    return {block.release(), [pool = shared_from_this()](std::uint8_t* bytes) {
              pool->Give(std::unique_ptr<std::uint8_t[]>(bytes));
            }};
  }

 private:
  void Give(std::unique_ptr<std::uint8_t[]> block) {
    const std::lock_guard lock(mutex_);
    free_.push_back(std::move(block));
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<std::uint8_t[]>> free_;
};

BlockReader::BlockReader(ByteStream& stream)
    : stream_(stream), pool_(std::make_shared<Pool>()), block_(pool_->Take()) {}

LentBlock BlockReader::Lend() {
  lent_ = true;
  return block_;
}

// Only a read that gets nothing ends the stream: a short read, such as a
// pipe's while its writer is slower than the reader, may end in the middle
// of a record whose other bytes are still to come.
void BlockReader::ReadFor(std::uint64_t offset, std::size_t count) {
  Drop(offset);
  while (offset + count > start_ + filled_ && filled_ < kBlockSize) {
    const std::size_t got =
        stream_.Read(std::span<std::uint8_t>(block_.get(), kBlockSize).subspan(filled_));
    if (got == 0) {
      at_end_ = true;
      return;
    }
    filled_ += got;
  }
}

void BlockReader::Drop(std::uint64_t offset) {
  const std::uint64_t keep_from = std::min(offset, start_ + filled_);
  const auto drop = static_cast<std::size_t>(keep_from - start_);
  const std::size_t kept = filled_ - drop;
  if (lent_ && drop > 0) {
    std::shared_ptr<std::uint8_t[]> next = pool_->Take();
    std::memcpy(next.get(), block_.get() + drop, kept);
    block_ = std::move(next);
    lent_ = false;
  } else {
    std::memmove(block_.get(), block_.get() + drop, kept);
  }
  start_ = keep_from;
  filled_ = kept;
}

}  // namespace varnel
