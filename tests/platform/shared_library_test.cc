// Tests of SharedLibrary: functions found in a loaded library, failures that
// name what is missing, and each system's library file names.
#include "platform/shared_library.h"

#include <gtest/gtest.h>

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
  platform::SharedLibrary library;
  const Status loaded = platform::SharedLibrary::Load(kSystemLibrary, &library);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  void* address = nullptr;
  const Status found = library.Find(kSystemFunction, &address);
  EXPECT_TRUE(found.ok()) << found.message();
  EXPECT_NE(address, nullptr);
}

// A run that needs a library the system lacks fails with a reason that
// names what is missing.
TEST(SharedLibraryTest, AMissingLibraryOrFunctionIsAFailureNamingIt) {
  platform::SharedLibrary library;
  const Status absent = platform::SharedLibrary::Load("libvarnel-absent.so.1", &library);
  EXPECT_TRUE(absent.IsNotFound());
  EXPECT_TRUE(absent.message().starts_with("cannot load libvarnel-absent.so.1: "))
      << absent.message();

  const Status loaded = platform::SharedLibrary::Load(kSystemLibrary, &library);
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  void* address = nullptr;
  const Status missing = library.Find("varnel_absent_function", &address);
  EXPECT_TRUE(missing.IsNotSupported());
  EXPECT_EQ(address, nullptr);
  EXPECT_TRUE(missing.message().starts_with(std::string(kSystemLibrary) +
                                            " has no function varnel_absent_function: "))
      << missing.message();
}

// The name under which the system's loader finds a library's version.
TEST(SharedLibraryTest, FileNamesFollowTheSystemsRule) {
#if defined(_WIN32)
  EXPECT_EQ(platform::SharedLibrary::FileName("libpq", 5), "libpq.dll");
#elif defined(__APPLE__)
  EXPECT_EQ(platform::SharedLibrary::FileName("libpq", 5), "libpq.5.dylib");
#else
  EXPECT_EQ(platform::SharedLibrary::FileName("libpq", 5), "libpq.so.5");
  platform::SharedLibrary library;
  EXPECT_TRUE(
      platform::SharedLibrary::Load(platform::SharedLibrary::FileName("libc", 6), &library).ok());
#endif
}

}  // namespace
}  // namespace varnel
