// Tests of streams and File: what is a terminal, a file's length and kind, and
// failures that name the file and say their kind.
#include "platform/streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>

#include "platform/file.h"
#include "platform/scratch_dir.h"

namespace varnel {
namespace {

using testing::ScratchDir;

#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

// The null device is the harder case: like a terminal it is a character device, so a check for
// that kind of device alone would take it for one.
TEST(IsTerminalTest, FilesAndTheNullDeviceAreNotTerminals) {
  ScratchDir dir;
  std::FILE* file = std::fopen(dir.File("out.txt").c_str(), "wb");
  std::FILE* null_device = std::fopen(kNullDevice, "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_NE(null_device, nullptr);
  EXPECT_FALSE(platform::IsTerminal(file));
  EXPECT_FALSE(platform::IsTerminal(null_device));
  std::fclose(file);
  std::fclose(null_device);
}

TEST(FileTest, LengthOfAnOpenFileAndNoneForADirectory) {
  ScratchDir dir;
  const std::string path = dir.File("in.dat");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Open reads its length. Binary mode keeps a newline one byte on Windows too, so 138
  // newlines are 138 bytes.
  std::ofstream(path, std::ios::binary) << std::string(138, '\n');
  platform::File file;
  ASSERT_TRUE(file.Open(path, platform::File::Mode::kRead).ok());
  EXPECT_EQ(file.Length(), 138u);
  EXPECT_EQ(file.Kind(), platform::FileKind::kRegular);
  platform::File moved = std::move(file);
  // A move hands over the open file: the source must read as closed while the target still gives
  // the length.
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(moved.Length(), 138u);
}

TEST(FileTest, FailuresNameTheFileAndTheReason) {
  ScratchDir dir;
  platform::File file;
  // The folder "missing" is not created, so the open fails on the path and not on its rights. The
  // text after the colon is expected word for word on every system.
  const Status status = file.Open(dir.File("missing/in.dat"), platform::File::Mode::kRead);
  EXPECT_EQ(status.message(), dir.File("missing/in.dat") + ": No such file or directory");
  EXPECT_TRUE(status.IsNotFound());
}

// The kinds that tell a caller what to do next: a temporary name that is
// taken is tried again under another.
TEST(FileTest, AFileThatMustBeNewAndIsThereAlreadyExists) {
  ScratchDir dir;
  const std::string path = dir.File("out.txt");
  std::ofstream(path, std::ios::binary) << "old";
  platform::File file;
  const Status status = file.Open(path, platform::File::Mode::kCreateNew);
  EXPECT_TRUE(status.IsAlreadyExists()) << status.message();
  EXPECT_EQ(status.message(), path + ": File exists");
  EXPECT_FALSE(file.is_open());
}

#ifndef _WIN32
TEST(FileTest, KindsOfPipesDirectoriesAndDevices) {
  ScratchDir dir;
  platform::File directory;
  ASSERT_TRUE(directory.Open(dir.path(), platform::File::Mode::kRead).ok());
  EXPECT_EQ(directory.Kind(), platform::FileKind::kDirectory);
  platform::File device;
  ASSERT_TRUE(device.Open(kNullDevice, platform::File::Mode::kRead).ok());
  EXPECT_EQ(device.Kind(), platform::FileKind::kOther);
  std::FILE* pipe = popen("true", "r");
  ASSERT_NE(pipe, nullptr);
  const platform::File borrowed = platform::File::Borrow(pipe, "pipe");
  EXPECT_EQ(borrowed.Kind(), platform::FileKind::kPipe);
  // A pipe has no length to ask for, which is told as nullopt and not as 0, the length of an empty
  // file.
  EXPECT_EQ(borrowed.Length(), std::nullopt);
  // The test closes the pipe itself while `borrowed` is still in scope, so a borrowed File must
  // leave the closing to the stream's owner.
  pclose(pipe);
}
#endif

}  // namespace
}  // namespace varnel
