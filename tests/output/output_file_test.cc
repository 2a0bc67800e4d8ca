#include "output/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/billing_file.h"

namespace varnel {
namespace {

std::string TempPath(const std::string& name) {
  return (std::filesystem::path(::testing::TempDir()) / name).string();
}

// Enough lines for several blocks, so that the writer thread takes over.
TEST(OutputFileTest, KeepsEveryLineInOrderAcrossBlocks) {
  const std::string path = TempPath("varnel_output_blocks.txt");
  Status status;
  std::unique_ptr<OutputFile> file = OutputFile::Open(path, OutputFile::Mode::kCreate, status);
  ASSERT_NE(file, nullptr) << status.message();
  std::string expected;
  for (int i = 0; i < 200000; ++i) {
    const std::string line = std::to_string(i) + ",some text of a line\r\n";
    file->WriteLine(line);
    expected += line;
  }
  EXPECT_TRUE(file->Close().ok());
  EXPECT_EQ(testing::ReadFile(path), expected);
  std::filesystem::remove(path);
}

TEST(OutputFileTest, ReportsAFailedWriteOnClose) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a device that is always full";
#else
  Status status;
  std::unique_ptr<OutputFile> file =
      OutputFile::Open("/dev/full", OutputFile::Mode::kCreate, status);
  ASSERT_NE(file, nullptr) << status.message();
  const std::string line(1000, 'x');
  for (int i = 0; i < 5000; ++i) file->WriteLine(line);
  const Status closed = file->Close();
  EXPECT_FALSE(closed.ok());
  EXPECT_NE(closed.message().find("/dev/full"), std::string::npos) << closed.message();
#endif
}

}  // namespace
}  // namespace varnel
