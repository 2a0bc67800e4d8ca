/*
 * Answers questions about paths, the running executable and terminals, with one branch for Windows
 * and one for other systems.
 */
#include "output/platform.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace varnel::platform {

std::string DefaultSingleOutputPath() {
#ifdef _WIN32
  return "c:\\tgcbr.txt";
#else
  const char* home = std::getenv("HOME");
  // An unset or empty HOME gives a bare name, which lands in the current directory.
  if (home == nullptr || *home == '\0') return "tgcbr.txt";
  return JoinPath(home, "tgcbr.txt");
#endif
}

std::string ExecutableFolder() {
#ifdef _WIN32
  char path[MAX_PATH];
  const DWORD size = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A result equal to MAX_PATH means the path was cut short, so it counts as a failure like 0.
  if (size == 0 || size == MAX_PATH) return {};
  const std::filesystem::path exe(std::string(path, size));
#else
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
#endif
  return exe.parent_path().make_preferred().string();
}

std::string WithTrailingSeparator(std::string_view directory) {
  std::string text(directory);
  // The empty test comes first because back() needs at least one character; empty text becomes a
  // lone separator.
  if (text.empty() || text.back() != kPathSeparator) text += kPathSeparator;
  return text;
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += kPathSeparator;
  path += name;
  return path;
}

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

}  // namespace varnel::platform
