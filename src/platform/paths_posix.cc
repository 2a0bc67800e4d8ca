// Paths on POSIX systems: no drives, the home directory for the default
// output, and the executable's folder from /proc.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"

namespace varnel::platform {

std::size_t DriveLength(std::string_view) { return 0; }

std::string DefaultSingleOutputPath() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return "tgcbr.txt";
  return JoinPath(home, "tgcbr.txt");
}

std::string ExecutableFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return exe.parent_path().string();
}

}  // namespace varnel::platform
