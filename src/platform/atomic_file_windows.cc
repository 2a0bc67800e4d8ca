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

std::vector<std::string> EntryNames(const std::string& directory) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA((directory + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.emplace_back(entry.cFileName);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return names;
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

// Only a process that is not there, or has ended, is not running; one that
// may not be asked is.
bool ProcessRuns(unsigned long id) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool running = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

}  // namespace atomic_file_calls

Status SyncFileSystem(const std::string& directory) {
  return Status::FromErrno(directory, ENOTSUP);
}

// MOVEFILE_WRITE_THROUGH has brought the new name onto the disk.
Status SyncDirectory(const std::string&) { return Status::Ok(); }

}  // namespace varnel::platform
