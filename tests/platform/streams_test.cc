#include "platform/streams.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/scratch_dir.h"

namespace varnel {
namespace {

using testing::ScratchDir;

#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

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
  std::ofstream(path, std::ios::binary) << std::string(138, '\n');
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(platform::FileLength(file), 138u);
  std::fclose(file);
}

}  // namespace
}  // namespace varnel
