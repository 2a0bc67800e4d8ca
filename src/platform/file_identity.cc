// Where a file that does not exist yet will be, the same on every system;
// the identities of files that exist are each system's own
// (file_identity_posix.cc, file_identity_windows.cc).
#include "platform/file_identity.h"

#include <filesystem>

namespace varnel::platform {

std::string PlannedLocation(const std::string& path) {
  std::error_code error;
  const std::filesystem::path planned = std::filesystem::weakly_canonical(path, error);
  return error ? path : planned.string();
}

}  // namespace varnel::platform
