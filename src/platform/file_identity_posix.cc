// File identities on POSIX systems: a regular file's device and inode.
#include <sys/stat.h>

#include "platform/file_identity.h"

namespace varnel::platform {
namespace {

std::optional<FileIdentity> FromStat(const struct stat& info) {
  // Only a regular file is damaged when a run writes what it reads; a
  // device, a pipe or a terminal is shared by design.
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FromStat(info);
}

std::optional<FileIdentity> IdentityOfStream(std::FILE* stream) {
  struct stat info;
  if (fstat(fileno(stream), &info) != 0) return std::nullopt;
  return FromStat(info);
}

}  // namespace varnel::platform
