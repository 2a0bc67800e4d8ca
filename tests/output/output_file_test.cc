#include "output/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "billing/billing_file.h"
#include "platform/scratch_dir.h"

namespace varnel {
namespace {

using testing::ReadFile;
using testing::ScratchDir;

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

// A stream in text mode on Windows writes every "\n" as CR LF, so a line's
// own CR LF would become CR CR LF.
TEST(OutputFileTest, LineEndsReachTheFileUnchanged) {
  ScratchDir dir;
  const std::string path = dir.File("out.txt");
  Status status;
  auto created = OutputFile::Open(path, OutputFile::Mode::kCreate, status);
  ASSERT_NE(created, nullptr) << status.message();
  created->WriteLine("a,b\r\n");
  created->WriteLine("\n");
  ASSERT_TRUE(created->Close().ok());
  auto appended = OutputFile::Open(path, OutputFile::Mode::kAppend, status);
  ASSERT_NE(appended, nullptr) << status.message();
  appended->WriteLine("c\r\n");
  ASSERT_TRUE(appended->Close().ok());
  EXPECT_EQ(ReadFile(path), "a,b\r\n\nc\r\n");
}

TEST(OutputFileTest, BorrowedTextModeStreamPassesLineEndsUnchanged) {
  ScratchDir dir;
  const std::string path = dir.File("stdout.txt");
  std::FILE* text_stream = std::fopen(path.c_str(), "w");
  ASSERT_NE(text_stream, nullptr);
  auto borrowed = OutputFile::Borrow(text_stream, "text stream");
  borrowed->WriteLine("a,b\r\n");
  ASSERT_TRUE(borrowed->Close().ok());
  std::fclose(text_stream);
  EXPECT_EQ(ReadFile(path), "a,b\r\n");
}

}  // namespace
}  // namespace varnel
