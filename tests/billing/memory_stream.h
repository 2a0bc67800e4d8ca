// A byte stream that reads bytes held in memory, for the tests, the
// benchmarks and the fuzzer.
#ifndef VARNEL_TESTS_BILLING_MEMORY_STREAM_H_
#define VARNEL_TESTS_BILLING_MEMORY_STREAM_H_

#include <algorithm>
#include <cstdint>
#include <span>

#include "billing/byte_stream.h"

namespace varnel {

class MemoryStream final : public ByteStream {
 public:
  explicit MemoryStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t Read(std::span<std::uint8_t> into) override {
    const std::size_t count = std::min(into.size(), bytes_.size() - position_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, into.begin());
    position_ += count;
    return count;
  }
  Status status() const override { return Status::Ok(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace varnel

#endif  // VARNEL_TESTS_BILLING_MEMORY_STREAM_H_
