/*
 * Checks the platform helpers for paths, terminals and file lengths, together with the section
 * paths and output files that go with them. Path tests run tables whose expected results differ
 * between Windows and other systems. File tests write through an output file, close it, and read
 * the bytes back.
 */
#include "output/platform.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "output/output_destinations.h"
#include "output/output_file.h"
#include "support/billing_file.h"
#include "support/scratch_dir.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;

#ifdef _WIN32
// Both systems have a device that discards what is written to it, but under different names.
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

// The separator is added without looking at the end of the directory, so "c:\" yields two in a
// row. WithTrailingSeparator, tested below, does look.
TEST(SectionPathTest, DirectoryAndNameJoinedByOneSeparatorAsTheyStand) {
  const struct {
    const char* directory;
    const char* tag;
    const char* path;
  } cases[] = {
#ifdef _WIN32
      {"c:\\billing", "1501", "c:\\billing\\tgcbr1501.txt"},
      {"c:\\", "1501", "c:\\\\tgcbr1501.txt"},
      {"", "1501", "\\tgcbr1501.txt"},
      {"d:\\out", "", "d:\\out\\tgcbr.txt"},
#else
      {"/srv/billing", "1501", "/srv/billing/tgcbr1501.txt"},
      {"/", "1501", "//tgcbr1501.txt"},
      {"", "1501", "/tgcbr1501.txt"},
      {"/out", "", "/out/tgcbr.txt"},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OutputDestinations::SectionPath(c.directory, c.tag), c.path) << c.directory;
  }
}

// With no directory the path begins with a separator, so it leads to the root and not to the
// working directory.
TEST(SectionPathTest, EmptyDirectoryNamesAFileAtTheRootOfTheCurrentDrive) {
  EXPECT_EQ(fs::absolute(OutputDestinations::SectionPath("", "1501")),
            fs::current_path().root_path() / "tgcbr1501.txt");
}

// Applying it twice changes nothing more: "/srv/billing/" stays as it is. An empty directory
// becomes a lone separator, which is the root.
TEST(WithTrailingSeparatorTest, AppendsTheSeparatorOnlyWhenItIsNotLast) {
  const struct {
    const char* directory;
    const char* result;
  } cases[] = {
#ifdef _WIN32
      {"c:\\billing", "c:\\billing\\"},
      {"c:\\billing\\", "c:\\billing\\"},
      {"c:\\", "c:\\"},
      {"", "\\"},
#else
      {"/srv/billing", "/srv/billing/"},
      {"/srv/billing/", "/srv/billing/"},
      {"/", "/"},
      {"", "/"},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::WithTrailingSeparator(c.directory), c.result) << c.directory;
  }
}

// A file directly under the root keeps the separator as its directory, and a bare name gets ".".
// On Windows "c:" without a separator gives "c:.", the current directory of that drive; elsewhere
// the colon is an ordinary character of the name.
TEST(SplitPathTest, DirectoryBeforeTheLastSeparatorAndNameAfterIt) {
  const struct {
    const char* path;
    const char* directory;
    const char* name;
  } cases[] = {
#ifdef _WIN32
      {"c:\\billing\\TGCBR1501.DAT", "c:\\billing", "TGCBR1501.DAT"},
      {"c:\\TGCBR1501.DAT", "c:\\", "TGCBR1501.DAT"},
      {"c:TGCBR1501.DAT", "c:.", "TGCBR1501.DAT"},
      {"\\\\server\\share\\TGCBR1501.DAT", "\\\\server\\share", "TGCBR1501.DAT"},
      {"billing/TGCBR1501.DAT", "billing", "TGCBR1501.DAT"},
      {"\\TGCBR1501.DAT", "\\", "TGCBR1501.DAT"},
      // Code page 1252 bytes that a trip through UTF-16 would change.
      {"d\\caf\xE9\x80\\\x80.dat", "d\\caf\xE9\x80", "\x80.dat"},
#else
      {"/srv/billing/TGCBR1501.DAT", "/srv/billing", "TGCBR1501.DAT"},
      {"/TGCBR1501.DAT", "/", "TGCBR1501.DAT"},
      {"billing/\xE2\x82\xAC.dat", "billing", "\xE2\x82\xAC.dat"},
      {"c:TGCBR1501.DAT", ".", "c:TGCBR1501.DAT"},
#endif
      {"TGCBR1501.DAT", ".", "TGCBR1501.DAT"},
  };
  for (const auto& c : cases) {
    const platform::PathParts parts = platform::SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
  }
}

TEST(DefaultSingleOutputPathTest, NamesTgcbrTxt) {
#ifdef _WIN32
  EXPECT_EQ(platform::DefaultSingleOutputPath(), "c:\\tgcbr.txt");
#else
  // Only the file name is compared here, so the directory may differ from system to system.
  EXPECT_EQ(fs::path(platform::DefaultSingleOutputPath()).filename(), "tgcbr.txt");
#endif
}

TEST(ExecutableFolderTest, IsAnExistingDirectoryInTheSystemsOwnForm) {
  const std::string folder = platform::ExecutableFolder();
  // Stops before back() and front(), which must not be called on an empty string.
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::is_directory(folder)) << folder;
  EXPECT_NE(folder.back(), platform::kPathSeparator) << folder;
#ifdef _WIN32
  ASSERT_GE(folder.size(), 3u);
  // The cast matters because std::isalpha is undefined for negative values, which a plain char can
  // hold.
  EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(folder[0])) && folder.substr(1, 2) == ":\\")
      << folder;
  EXPECT_EQ(folder.find('/'), std::string::npos) << folder;
#else
  EXPECT_EQ(folder.front(), '/');
#endif
}

// The null device is a character device like a terminal, so a check for that kind alone would
// mistake it for one.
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

TEST(FileLengthTest, LengthOfAnOpenFile) {
  ScratchDir dir;
  const std::string path = dir.File("in.dat");
  // The content is nothing but line feeds, so a length that counted translated line ends would not
  // be 138.
  testing::WriteFile(path, testing::Bytes(138, 0x0A));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(platform::FileLength(file), 138u);
  std::fclose(file);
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
  // Append mode must keep what the first object wrote, so the last line lands after the other two.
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
  // Close finishes the output but leaves the borrowed stream open for the fclose below.
  ASSERT_TRUE(borrowed->Close().ok());
  std::fclose(text_stream);
  EXPECT_EQ(ReadFile(path), "a,b\r\n");
}

}  // namespace
}  // namespace varnel
