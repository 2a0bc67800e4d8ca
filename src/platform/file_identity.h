// File identities, which make a file the same under every name it has, so that
// a run can tell that an output is one of its inputs.
#ifndef VARNEL_PLATFORM_FILE_IDENTITY_H_
#define VARNEL_PLATFORM_FILE_IDENTITY_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace varnel::platform {

// What makes a file the same file under every name it has: its device and
// inode, or on Windows its volume and file index. Another spelling of a
// path, a symbolic link and a hard link all lead to the same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;

  bool operator==(const FileIdentity&) const = default;
};

// Of the regular file a path names, through symbolic links; none when there
// is no such file, it is a device, a pipe or a directory, or the system
// cannot tell.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// Of the regular file behind a standard stream; none for a terminal, a pipe
// or a device.
std::optional<FileIdentity> IdentityOfStream(std::FILE* stream);

// Where a file that does not exist yet will be: the absolute path, with the
// links of the folders that exist resolved. Two outputs planned at one place
// are one file once written.
std::string PlannedLocation(const std::string& path);

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_FILE_IDENTITY_H_
