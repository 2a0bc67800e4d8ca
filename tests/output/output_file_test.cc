// Tests of OutputFile: lines in order with their line ends unchanged, a failed
// write reported, and the old file, its mode and link kept until the commit.
#include "output/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "billing/billing_file.h"
#include "platform/scratch_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace varnel {
namespace {

using testing::ReadFile;
using testing::ScratchDir;

std::string TempPath(const std::string& name) {
  // The leading colons select GoogleTest's namespace, because plain testing means the project's
  // own helpers here.
  return (std::filesystem::path(::testing::TempDir()) / name).string();
}

// Enough lines for several blocks, so that the writer thread takes over.
TEST(OutputFileTest, KeepsEveryLineInOrderAcrossBlocks) {
  const std::string path = TempPath("varnel_output_blocks.txt");
  std::unique_ptr<OutputFile> file;
  const Status opened = OutputFile::Open(path, &file);
  ASSERT_TRUE(opened.ok()) << opened.message();
  std::string expected;
  for (int i = 0; i < 200000; ++i) {
    const std::string line = std::to_string(i) + ",some text of a line\r\n";
    file->WriteLine(line);
    expected += line;
  }
  EXPECT_TRUE(file->Commit().ok());
  EXPECT_EQ(testing::ReadFile(path), expected);
  std::filesystem::remove(path);
}

TEST(OutputFileTest, ReportsAFailedWriteOnCommit) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a device that is always full";
#else
  std::unique_ptr<OutputFile> file;
  const Status opened = OutputFile::Open("/dev/full", &file);
  ASSERT_TRUE(opened.ok()) << opened.message();
  const std::string line(1000, 'x');
  for (int i = 0; i < 5000; ++i) file->WriteLine(line);
  const Status closed = file->Commit();
  EXPECT_FALSE(closed.ok());
  EXPECT_NE(closed.message().find("/dev/full"), std::string::npos) << closed.message();
#endif
}

// A stream in text mode on Windows writes every "\n" as CR LF, so a line's
// own CR LF would become CR CR LF.
TEST(OutputFileTest, LineEndsReachTheFileUnchanged) {
  ScratchDir dir;
  const std::string path = dir.File("out.txt");
  std::unique_ptr<OutputFile> file;
  const Status opened = OutputFile::Open(path, &file);
  ASSERT_TRUE(opened.ok()) << opened.message();
  file->WriteLine("a,b\r\n");
  file->WriteLine("\n");
  ASSERT_TRUE(file->Suspend().ok());
  ASSERT_TRUE(file->Resume().ok());
  file->WriteLine("c\r\n");
  ASSERT_TRUE(file->Commit().ok());
  EXPECT_EQ(ReadFile(path), "a,b\r\n\nc\r\n");
}

TEST(OutputFileTest, BorrowedTextModeStreamPassesLineEndsUnchanged) {
  ScratchDir dir;
  const std::string path = dir.File("stdout.txt");
  std::FILE* text_stream = std::fopen(path.c_str(), "w");
  ASSERT_NE(text_stream, nullptr);
  auto borrowed = OutputFile::Borrow(text_stream, "text stream");
  borrowed->WriteLine("a,b\r\n");
  ASSERT_TRUE(borrowed->Commit().ok());
  // Commit leaves a borrowed stream open, so the test closes it before reading the file.
  std::fclose(text_stream);
  EXPECT_EQ(ReadFile(path), "a,b\r\n");
}

#ifndef _WIN32
// The names in a directory, sorted.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  // The iterator gives names in no set order and includes those that start with a dot, so a
  // leftover temporary file is seen.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputFileTest, OldFileStaysUntilCommitAndKeepsItsModeAndLink) {
  ScratchDir dir;
  const std::string target = dir / "real.txt";
  testing::WriteFile(target, testing::Bytes{'o', 'l', 'd'});
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  std::filesystem::create_symlink("real.txt", dir / "link.txt");
  std::unique_ptr<OutputFile> file;
  const Status opened = OutputFile::Open(dir / "link.txt", &file);
  ASSERT_TRUE(opened.ok()) << opened.message();
  file->WriteLine("new\r\n");
  ASSERT_TRUE(file->Suspend().ok());
  EXPECT_EQ(ReadFile(target), "old");
  const std::vector<std::string> during = Entries(dir.path());
  ASSERT_EQ(during.size(), 3u);
  EXPECT_TRUE(during[0].starts_with(".real.txt.varnel-")) << during[0];
  ASSERT_TRUE(file->Commit().ok());
  EXPECT_EQ(ReadFile(dir / "link.txt"), "new\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"link.txt", "real.txt"}));
  struct stat info;
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A name so long that the temporary name beside it is too long for the file
// system: the directory takes the file itself but no temporary file.
TEST(OutputFileTest, OnlyANewOrEmptyFileIsWrittenInPlace) {
  ScratchDir dir;
  const std::string target = dir / (std::string(240, 'n') + ".txt");
  const struct {
    const char* name;
    std::optional<std::string> before;  // none: no file
    bool commit;
  } cases[] = {
      {"new, delivered", std::nullopt, true},
      {"new, discarded", std::nullopt, false},
      {"empty, delivered", "", true},
      {"empty, discarded", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(target);
    if (c.before) testing::WriteFile(target, {});
    std::unique_ptr<OutputFile> file;
    const Status opened = OutputFile::Open(target, &file);
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_EQ(file->warning(), target +
                                   ": cannot create a temporary file beside it (File name too "
                                   "long), so it is written in place");
    file->WriteLine("new\r\n");
    ASSERT_TRUE(file->Suspend().ok());
    if (c.commit) {
      ASSERT_TRUE(file->Commit().ok());
      file.reset();
      EXPECT_EQ(ReadFile(target), "new\r\n");
    } else {
      file.reset();
      EXPECT_EQ(std::filesystem::exists(target), c.before.has_value());
      if (c.before) {
        EXPECT_EQ(ReadFile(target), "");
      }
    }
    EXPECT_EQ(Entries(dir.path()).size(), std::filesystem::exists(target) ? 1u : 0u);
  }
  testing::WriteFile(target, testing::Bytes{'o', 'l', 'd'});
  std::unique_ptr<OutputFile> file;
  const Status refused = OutputFile::Open(target, &file);
  EXPECT_TRUE(refused.IsRefused());
  EXPECT_EQ(refused.message(), target + ": cannot create a temporary file in " + dir.path() +
                                   " (File name too long); the old file is left as it was");
  EXPECT_EQ(ReadFile(target), "old");
}

// A run that was killed leaves its temporary files; the next run that writes
// beside them removes those whose writer has gone, and no other file.
TEST(OutputFileTest, TemporaryFilesOfWritersThatHaveGoneAreRemoved) {
  ScratchDir dir;
  const pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const pid_t live = fork();
  ASSERT_GE(live, 0);
  if (live == 0) {
    pause();
    _exit(0);
  }
  const std::string own = std::to_string(getpid());
  const std::vector<std::string> kept = {
      ".out.txt.varnel-" + std::to_string(live) + "-Ab3dEf",
      ".out.txt.varnel-" + own + "-Ab3dEf",
      // Of an earlier kind, which tells no writer.
      ".out.txt.varnel-Ab3dEf",
      ".out.txt.varnel-" + std::to_string(dead) + "-Ab3dE",
      ".out.txt.varnel-" + std::to_string(dead) + "-Ab3dE!",
      "notes.txt",
  };
  const std::vector<std::string> gone = {
      ".out.txt.varnel-" + std::to_string(dead) + "-Ab3dEf",
      ".tgcbr1507.txt.varnel-" + std::to_string(dead) + "-zzzzzz",
  };
  for (const auto* names : {&kept, &gone}) {
    for (const std::string& name : *names) testing::WriteFile(dir / name, {'x'});
  }
  std::unique_ptr<OutputFile> file;
  ASSERT_TRUE(OutputFile::Open(dir / "out.txt", &file).ok());
  ASSERT_TRUE(file->Commit().ok());
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);
  std::vector<std::string> expected = kept;
  expected.push_back("out.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(dir.path()), expected);
}

TEST(OutputFileTest, DiscardLeavesTheOldFileAndNoTemporaryFile) {
  ScratchDir dir;
  testing::WriteFile(dir / "out.txt", testing::Bytes{'o', 'l', 'd'});
  std::unique_ptr<OutputFile> file;
  const Status opened = OutputFile::Open(dir / "out.txt", &file);
  ASSERT_TRUE(opened.ok()) << opened.message();
  file->WriteLine("new\r\n");
  file.reset();
  EXPECT_EQ(ReadFile(dir / "out.txt"), "old");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.txt"});
}
#endif

}  // namespace
}  // namespace varnel
