// Tests of reading a billing file that comes a few bytes at a time, as from a
// pipe whose writer is slower than the reader: every complete record arrives,
// whatever the sizes of the writes and however long the pauses between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "billing/billing_file.h"
#include "billing/byte_stream.h"
#include "billing/input_walker.h"
#include "billing/memory_stream.h"
#include "platform/scratch_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnel {
namespace {

using testing::BillingFile;
using testing::Bytes;
using testing::CallFields;

// Gives at most 1 to 100 bytes a read, as a pipe gives what was written.
class TrickleStream final : public ByteStream {
 public:
  TrickleStream(const Bytes& bytes, unsigned seed) : bytes_(bytes), random_(seed) {}

  std::size_t Read(std::span<std::uint8_t> into) override {
    const std::size_t count = std::min({into.size(), bytes_.size() - position_, Piece(random_)});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, into.begin());
    position_ += count;
    return count;
  }
  Status status() const override { return Status::Ok(); }

  static std::size_t Piece(std::mt19937& random) {
    return std::uniform_int_distribution<std::size_t>(1, 100)(random);
  }

 private:
  const Bytes& bytes_;
  std::size_t position_ = 0;
  std::mt19937 random_;
};

// Three day sections of 1,000 records in all, each record its own.
Bytes ThousandRecords() {
  BillingFile file;
  int n = 0;
  for (const auto& [tag, count] : {std::pair{"1507", 400}, {"1607", 350}, {"1707", 250}}) {
    file.Header(tag);
    for (int i = 0; i < count; ++i) {
      CallFields call;
      call.called = std::to_string(9841000000 + n++);
      call.clock = {9, 0, 0};
      file.Record(call);
    }
  }
  return file.bytes();
}

// The sections and the records' called numbers, in the order of the walk.
std::vector<std::string> Walk(ByteStream& stream, Status* status) {
  std::vector<std::string> events;
  RecordValues values;
  const WalkOptions options{{}, [] { return 2004; }};
  *status = WalkInputFile(
      stream, "TGCBR1507.DAT", options, values,
      [&](std::string_view tag) {
        events.push_back("section " + std::string(tag));
        return true;
      },
      [&](const RecordValues& v) {
        events.emplace_back(v[FieldId::kCalledNumber].Text());
        return true;
      });
  return events;
}

std::vector<std::string> WalkInMemory(const Bytes& bytes) {
  MemoryStream stream(bytes);
  Status status;
  std::vector<std::string> events = Walk(stream, &status);
  EXPECT_TRUE(status.ok()) << status.message();
  return events;
}

TEST(PipeReadTest, ShortReadsInsideRecordsLoseNothing) {
  const Bytes whole = ThousandRecords();
  // The last record cut short: only what is left of it is not a record.
  const Bytes cut = BillingFile().Raw(whole).TruncateBy(20).bytes();
  for (const Bytes* bytes : {&whole, &cut}) {
    const std::vector<std::string> expected = WalkInMemory(*bytes);
    ASSERT_EQ(expected.size(), bytes == &whole ? 1003u : 1002u);
    for (unsigned seed = 1; seed <= 20; ++seed) {
      TrickleStream stream(*bytes, seed);
      Status status;
      EXPECT_EQ(Walk(stream, &status), expected) << "seed " << seed;
      EXPECT_TRUE(status.ok()) << status.message();
    }
  }
}

#ifndef _WIN32
// A real FIFO, its writer starting after the reader has opened it, writing 1
// to 100 bytes at a time with pauses, some of them longer than a read's wait
// between two looks for a stop.
TEST(PipeReadTest, AFifoFedInPiecesGivesEveryRecord) {
  const testing::ScratchDir dir;
  const std::string fifo = dir / "TGCBR1507.DAT";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const Bytes bytes = ThousandRecords();
  std::jthread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    std::mt19937 random(7);
    for (std::size_t at = 0, pieces = 0; at < bytes.size(); ++pieces) {
      const std::size_t count = std::min(bytes.size() - at, TrickleStream::Piece(random));
      ASSERT_EQ(write(fd, bytes.data() + at, count), static_cast<ssize_t>(count));
      at += count;
      const int pause_ms = pieces % 300 == 150 ? 250 : pieces % 10 == 0 ? 2 : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    close(fd);
  });
  std::unique_ptr<FileStream> stream;
  const Status opened = FileStream::Open(fifo, &stream);
  ASSERT_TRUE(opened.ok()) << opened.message();
  EXPECT_EQ(stream->size(), std::nullopt);
  // As the run does, so that the reads wait in slices.
  stream->SetStopCheck([] { return false; });
  Status status;
  EXPECT_EQ(Walk(*stream, &status), WalkInMemory(bytes));
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(stream->bytes_read(), bytes.size());
}
#endif

}  // namespace
}  // namespace varnel
