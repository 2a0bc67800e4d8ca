// Tests of paths as each system spells them: a trailing separator added, a path
// split at its last one, the default output and the executable's folder.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

namespace varnel {
namespace {

namespace fs = std::filesystem;

// Text that already ends in a separator comes back unchanged, so "/" does not become "//". An
// empty directory turns into the root.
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

// The separator is dropped from the directory unless that would leave the root without its own:
// "/TGCBR1501.DAT" splits into "/" and the name. Without a separator the directory is ".", or
// "c:." after a Windows drive letter. Bytes outside ASCII must come through unchanged.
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
  // Outside Windows the test leaves the directory open and fixes only the name.
  EXPECT_EQ(fs::path(platform::DefaultSingleOutputPath()).filename(), "tgcbr.txt");
#endif
}

TEST(ExecutableFolderTest, IsAnExistingDirectoryInTheSystemsOwnForm) {
  const std::string folder = platform::ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::is_directory(folder)) << folder;
  // The folder comes without a final separator, so a caller has to add one before a file name.
  EXPECT_NE(folder.back(), platform::kPathSeparator) << folder;
#ifdef _WIN32
  // Ensures that the drive letter and the two characters after it exist before they are read.
  ASSERT_GE(folder.size(), 3u);
  EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(folder[0])) && folder.substr(1, 2) == ":\\")
      << folder;
  EXPECT_EQ(folder.find('/'), std::string::npos) << folder;
#else
  EXPECT_EQ(folder.front(), '/');
#endif
}

}  // namespace
}  // namespace varnel
