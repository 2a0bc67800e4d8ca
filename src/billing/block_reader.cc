#include "billing/block_reader.h"

#include <algorithm>
#include <cstring>

namespace varnel {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

}  // namespace

BlockReader::BlockReader(ByteStream& stream) : stream_(stream), buffer_(kBlockSize) {}

void BlockReader::ReadFor(std::uint64_t offset, std::size_t count) {
  while (offset + count > start_ + filled_ && !at_end_) Refill(offset);
}

void BlockReader::Refill(std::uint64_t offset) {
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

}  // namespace varnel
