// Keeps the input of each stretch of a worker's logged calls.
#include "report/flags/call_log.h"

namespace varnel {

void CallLog::StartFile(std::uint32_t file_index) {
  FileStart start{file_index, {}};
  for (std::size_t part = 0; part < kParts; ++part) start.from[part] = PackedIn(part);
  file_starts_.push_back(start);
  file_index_ = file_index;
}

void CallLog::NewChunk(std::size_t part) {
  if (slab_left_ == 0) {
    slabs_.emplace_back(new PackedCall[kSlab]);
    slab_next_ = slabs_.back().get();
    slab_left_ = kSlab;
  }
  PackedCall* chunk = slab_next_;
  slab_next_ += kChunk;
  slab_left_ -= kChunk;
  parts_[part].chunks.push_back(chunk);
  tails_[part] = {chunk, chunk + kChunk};
}

}  // namespace varnel
