// Tests of BlockReader: a lent block keeps its bytes while the reader reads on,
// and blocks let go of are read into again.
#include "billing/block_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "billing/memory_stream.h"

namespace varnel {
namespace {

// Several of the reader's blocks, each byte telling its own offset.
std::vector<std::uint8_t> Counted(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // The i / 251 term keeps places a mebibyte apart from looking alike. With i * 7 alone the bytes
  // repeat every 256; with it offset 0 holds 0 and offset 1048576 holds 81, so bytes from the
  // wrong block show.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// 48000 does not divide a mebibyte, so some of the steps straddle each mebibyte boundary.
constexpr std::size_t kStep = 48 * 1000;

// Holds the lent block beside the view into it, so the view can still be read later.
struct Lent {
  LentBlock block;
  std::span<const std::uint8_t> bytes;
  std::uint64_t offset = 0;
};

TEST(BlockReaderTest, ALentBlockKeepsItsBytesWhileTheReaderReadsOn) {
  const std::vector<std::uint8_t> file = Counted(5 * (std::size_t{1} << 20) + 17);
  MemoryStream stream(file);
  BlockReader reader(stream);
  std::vector<Lent> lent;
  for (std::uint64_t offset = 0; offset < file.size(); offset += kStep) {
    const auto bytes = reader.View(offset, kStep);
    ASSERT_FALSE(bytes.empty());
    lent.push_back({reader.Lend(), bytes, offset});
  }
  // Compared only after the last read, when a block used again too early would already be
  // overwritten. The view's own size is used because the last step, at 5232000, has just 10897
  // bytes left.
  for (const Lent& step : lent) {
    const auto expected = std::span(file).subspan(step.offset, step.bytes.size());
    ASSERT_TRUE(std::equal(step.bytes.begin(), step.bytes.end(), expected.begin()))
        << "at " << step.offset;
  }
}

TEST(BlockReaderTest, BlocksLetGoOfAreReadIntoAgain) {
  const std::vector<std::uint8_t> file = Counted(9 * (std::size_t{1} << 20));
  MemoryStream stream(file);
  BlockReader reader(stream);
  std::set<const std::uint8_t*> blocks;
  for (std::uint64_t offset = 0; offset < file.size(); offset += kStep) {
    const auto bytes = reader.View(offset, kStep);
    ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin() + offset));
    // Only the address is kept: the lent block is a temporary let go of at the end of this
    // statement, which frees it for the next reads.
    blocks.insert(reader.Lend().get());
  }
  EXPECT_LE(blocks.size(), 2u);
}

TEST(BlockReaderTest, AReaderThatLendsNothingReadsOnInPlace) {
  const std::vector<std::uint8_t> file = Counted(3 * (std::size_t{1} << 20));
  MemoryStream stream(file);
  BlockReader reader(stream);
  const std::uint8_t* first = reader.View(0, kStep).data();
  for (std::uint64_t offset = 0; offset < file.size(); offset += kStep) {
    const auto bytes = reader.View(offset, kStep);
    ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin() + offset));
  }
  // The same address after three mebibytes shows that the reader never moved to another block.
  EXPECT_EQ(reader.Lend().get(), first);
}

}  // namespace
}  // namespace varnel
