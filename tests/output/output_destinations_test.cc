// Tests of the section files' paths: the directory and the name joined as they
// stand, also at the root of a drive.
#include "output/output_destinations.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace varnel {
namespace {

namespace fs = std::filesystem;

// The directory is not normalised: one that already ends in a separator gets a second, so "/"
// gives "//tgcbr1501.txt". An empty tag simply leaves "tgcbr.txt".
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

// An empty directory does not mean the current one. The leading separator makes the path start at
// the root, and on Windows fs::absolute adds the current drive.
TEST(SectionPathTest, EmptyDirectoryNamesAFileAtTheRootOfTheCurrentDrive) {
  EXPECT_EQ(fs::absolute(OutputDestinations::SectionPath("", "1501")),
            fs::current_path().root_path() / "tgcbr1501.txt");
}

}  // namespace
}  // namespace varnel
