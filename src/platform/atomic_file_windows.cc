// AtomicFile's calls on Windows, where a rename that replaces a file is
// MoveFileEx's, and the syncs of a directory and of a file system.
#include <windows.h>

#include <cerrno>

#include "platform/atomic_file.h"
#include "platform/atomic_file_calls.h"

namespace varnel::platform {
namespace atomic_file_calls {

bool IsStreamName(std::string_view) { return false; }

std::string ResolveLinks(const std::string& path) { return path; }

void KeepModeAndOwner(const File&, const File&) {}

Status Rename(const std::string& from, const std::string& to, const std::string& name) {
  // The C runtime's rename does not replace a file, and std::filesystem would
  // read the code-page names as UTF-8.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Status::Ok();
  }
  const DWORD error = GetLastError();
  return Status::FromErrno(name, error == ERROR_ACCESS_DENIED ? EACCES : EIO);
}

void Remove(const std::string& path) { DeleteFileA(path.c_str()); }

}  // namespace atomic_file_calls

Status SyncFileSystem(const std::string& directory) {
  return Status::FromErrno(directory, ENOTSUP);
}

// MOVEFILE_WRITE_THROUGH has brought the new name onto the disk.
Status SyncDirectory(const std::string&) { return Status::Ok(); }

}  // namespace varnel::platform
