#include "platform/streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>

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

TEST(DescribeInputTest, RegularFilesPipesAndTheRest) {
  ScratchDir dir;
  const std::string path = dir.File("in.dat");
  std::ofstream(path, std::ios::binary) << std::string(138, '\n');
  std::FILE* file = std::fopen(path.c_str(), "rb");
  std::FILE* null_device = std::fopen(kNullDevice, "rb");
  ASSERT_NE(file, nullptr);
  ASSERT_NE(null_device, nullptr);
  const std::optional<platform::InputShape> regular = platform::DescribeInput(file);
  ASSERT_TRUE(regular);
  EXPECT_EQ(regular->kind, platform::InputKind::kRegularFile);
  EXPECT_EQ(regular->length, 138u);
  EXPECT_EQ(platform::DescribeInput(null_device)->kind, platform::InputKind::kOther);
  std::fclose(file);
  std::fclose(null_device);
}

#ifndef _WIN32
TEST(DescribeInputTest, PipesAndDirectories) {
  ScratchDir dir;
  std::FILE* directory = std::fopen(dir.path().c_str(), "rb");
  ASSERT_NE(directory, nullptr);
  EXPECT_EQ(platform::DescribeInput(directory)->kind, platform::InputKind::kOther);
  std::fclose(directory);
  std::FILE* pipe = popen("true", "r");
  ASSERT_NE(pipe, nullptr);
  EXPECT_EQ(platform::DescribeInput(pipe)->kind, platform::InputKind::kPipe);
  pclose(pipe);
}
#endif

}  // namespace
}  // namespace varnel
