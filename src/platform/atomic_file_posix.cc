// AtomicFile's calls on POSIX systems, and the syncs of a directory and of
// a whole file system.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/atomic_file.h"
#include "platform/atomic_file_calls.h"
#include "platform/paths.h"

namespace varnel::platform {
namespace atomic_file_calls {

// Other names under /dev are decided on the file, as everywhere: a device is
// written directly, a regular file in /dev/shm delivered whole.
bool IsStreamName(std::string_view path) {
  return path == "/dev/stdout" || path == "/dev/stderr" || path == "/dev/stdin" ||
         path.starts_with("/dev/fd/") || path.starts_with("/proc/");
}

std::string ResolveLinks(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  if (char* resolved = realpath(path.c_str(), nullptr)) {
    std::string result(resolved);
    std::free(resolved);
    return result;
  }
  char target[PATH_MAX];
  const ssize_t size = readlink(path.c_str(), target, sizeof target);
  if (size <= 0 || static_cast<std::size_t>(size) >= sizeof target) return path;
  const std::string link_text(target, static_cast<std::size_t>(size));
  if (link_text.starts_with('/')) return link_text;
  return JoinPath(SplitPath(path).directory, link_text);
}

// The owner only when root may give it.
void KeepModeAndOwner(const File& old_file, const File& new_file) {
  struct stat info;
  if (fstat(old_file.handle(), &info) != 0) return;
  (void)fchmod(new_file.handle(), info.st_mode & 07777);
  if (geteuid() == 0) (void)fchown(new_file.handle(), info.st_uid, info.st_gid);
}

Status Rename(const std::string& from, const std::string& to, const std::string& name) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return Status::Ok();
  return Status::FromErrno(name, errno);
}

void Remove(const std::string& path) { unlink(path.c_str()); }

std::vector<std::string> EntryNames(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  return names;
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

// A process of another user's is there all the same when the signal is not
// allowed to reach it.
bool ProcessRuns(unsigned long id) {
  const auto pid = static_cast<pid_t>(id);
  if (pid <= 0 || static_cast<unsigned long>(pid) != id) return true;
  return kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace atomic_file_calls

Status SyncFileSystem([[maybe_unused]] const std::string& directory) {
#ifdef __linux__
  File dir;
  if (Status opened = dir.Open(directory, File::Mode::kRead); !opened.ok()) return opened;
  if (syncfs(dir.handle()) != 0) return Status::FromErrno(directory, errno);
  return Status::Ok();
#else
  return Status::FromErrno(directory, ENOTSUP);
#endif
}

Status SyncDirectory(const std::string& directory) {
  File dir;
  if (Status opened = dir.Open(directory, File::Mode::kRead); !opened.ok()) return opened;
  // Some file systems cannot sync a directory; the rename stands all the same.
  if (Status synced = dir.Sync(); !synced.ok() && !synced.IsNotSupported()) return synced;
  return Status::Ok();
}

}  // namespace varnel::platform
