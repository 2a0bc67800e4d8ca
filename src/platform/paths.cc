/*
 * Builds and splits paths as byte strings, with the separators and drive rule of the system
 * compiled for. SplitPath relies on DriveLength, which is 0 outside Windows, so one body serves
 * both; ExecutableFolder uses it on Windows, and DefaultSingleOutputPath uses JoinPath elsewhere.
 */
#include "platform/paths.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace varnel::platform {
namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";

// "c:" at the start of a path names a drive.
std::size_t DriveLength(std::string_view path) {
  // The cast matters because isalpha is undefined for negative char values, which bytes above 0x7F
  // can be.
  const bool drive =
      path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])) != 0;
  return drive ? 2 : 0;
}
#else
constexpr std::string_view kSeparators = "/";

std::size_t DriveLength(std::string_view) { return 0; }
#endif

}  // namespace

std::string DefaultSingleOutputPath() {
#ifdef _WIN32
  return "c:\\tgcbr.txt";
#else
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return "tgcbr.txt";
  return JoinPath(home, "tgcbr.txt");
#endif
}

std::string ExecutableFolder() {
#ifdef _WIN32
  // A std::filesystem path would read the name's bytes in another code page
  // than the system's.
  char path[MAX_PATH];
  const DWORD size = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A result of MAX_PATH means the name was cut short, so no folder is given.
  if (size == 0 || size == MAX_PATH) return {};
  return SplitPath(std::string_view(path, size)).directory;
#else
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return exe.parent_path().string();
#endif
}

PathParts SplitPath(std::string_view path) {
  const std::size_t drive = DriveLength(path);
  const std::size_t last = path.find_last_of(kSeparators);
  if (last == std::string_view::npos || last < drive) {
    // On Windows "c:a.txt" gives "c:." and "a.txt"; without a drive "a.txt" gives "." and "a.txt".
    return {std::string(path.substr(0, drive)) + ".", std::string(path.substr(drive))};
  }
  // A root keeps its separator: "/a" has last 0 and drive 0, so kept is 1 and the directory "/";
  // "/b/a" gives "/b".
  const std::size_t kept = last == drive ? last + 1 : last;
  return {std::string(path.substr(0, kept)), std::string(path.substr(last + 1))};
}

std::string WithTrailingSeparator(std::string_view directory) {
  std::string text(directory);
  if (text.empty() || text.back() != kPathSeparator) text += kPathSeparator;
  return text;
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += kPathSeparator;
  path += name;
  return path;
}

}  // namespace varnel::platform
