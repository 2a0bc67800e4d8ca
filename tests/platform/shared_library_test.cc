#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace varnel {
namespace {

// A library every system of its kind has, and a function of it.
#if defined(_WIN32)
constexpr const char* kSystemLibrary = "kernel32.dll";
constexpr const char* kSystemFunction = "GetLastError";
#elif defined(__APPLE__)
constexpr const char* kSystemLibrary = "libSystem.B.dylib";
constexpr const char* kSystemFunction = "strlen";
#else
constexpr const char* kSystemLibrary = "libc.so.6";
constexpr const char* kSystemFunction = "strlen";
#endif

TEST(SharedLibraryTest, FindsTheFunctionsOfALoadedLibrary) {
  Status status;
  const std::optional<platform::SharedLibrary> library =
      platform::SharedLibrary::Load(kSystemLibrary, status);
  ASSERT_TRUE(library) << status.message();
  EXPECT_NE(library->Find(kSystemFunction, status), nullptr);
  EXPECT_TRUE(status.ok()) << status.message();
}

// A run that needs a library the system lacks fails with a reason that
// names what is missing.
TEST(SharedLibraryTest, AMissingLibraryOrFunctionIsAFailureNamingIt) {
  Status status;
  EXPECT_FALSE(platform::SharedLibrary::Load("libvarnel-absent.so.1", status));
  EXPECT_TRUE(status.message().starts_with("cannot load libvarnel-absent.so.1: "))
      << status.message();

  const std::optional<platform::SharedLibrary> library =
      platform::SharedLibrary::Load(kSystemLibrary, status);
  ASSERT_TRUE(library) << status.message();
  EXPECT_EQ(library->Find("varnel_absent_function", status), nullptr);
  EXPECT_TRUE(status.message().starts_with(std::string(kSystemLibrary) +
                                           " has no function varnel_absent_function: "))
      << status.message();
}

}  // namespace
}  // namespace varnel
