// Paths split and joined at the system's separators, the same on every
// system; what differs between them is in paths_posix.cc and
// paths_windows.cc.
#include "platform/paths.h"

namespace varnel::platform {

PathParts SplitPath(std::string_view path) {
  const std::size_t drive = DriveLength(path);
  const std::size_t last = path.find_last_of(kPathSeparators);
  if (last == std::string_view::npos || last < drive) {
    return {std::string(path.substr(0, drive)) + ".", std::string(path.substr(drive))};
  }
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
