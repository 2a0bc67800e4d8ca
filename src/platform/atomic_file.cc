#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <system_error>
#include <utility>

#include "platform/paths.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace varnel::platform {
namespace {

// Names that stand for one of the process's open files whatever the file
// behind them is: a temporary file beside /dev/stdout would make no sense.
// Other names under /dev are decided on the file, as everywhere: a device is
// written directly, a regular file in /dev/shm delivered whole.
bool IsStreamName(std::string_view path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  return path == "/dev/stdout" || path == "/dev/stderr" || path == "/dev/stdin" ||
         path.starts_with("/dev/fd/") || path.starts_with("/proc/");
#endif
}

// The file a symbolic link leads to, so that it is replaced and the link
// stays; the path itself when it is no link. A dangling link is followed one
// step, to the file it would create.
std::string ResolveLinks(const std::string& path) {
#ifdef _WIN32
  return path;
#else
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
#endif
}

std::string TemporaryName(const std::string& name) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string text = "." + name + ".varnel-";
  for (int i = 0; i < 6; ++i) text += kLetters[pick(random)];
  return text;
}

bool IsRegularFile(const File& file) { return file.Kind() == FileKind::kRegular; }

// The old file's permission bits, and its owner when root may give it.
void KeepModeAndOwner([[maybe_unused]] const File& old_file,
                      [[maybe_unused]] const File& new_file) {
#ifndef _WIN32
  struct stat info;
  if (fstat(old_file.handle(), &info) != 0) return;
  (void)fchmod(new_file.handle(), info.st_mode & 07777);
  if (geteuid() == 0) (void)fchown(new_file.handle(), info.st_uid, info.st_gid);
#endif
}

Status Rename(const std::string& from, const std::string& to, const std::string& name) {
#ifdef _WIN32
  // The C runtime's rename does not replace a file, and std::filesystem would
  // read the code-page names as UTF-8.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Status::Ok();
  }
  const DWORD error = GetLastError();
  return Status::FromErrno(name, error == ERROR_ACCESS_DENIED ? EACCES : EIO);
#else
  if (std::rename(from.c_str(), to.c_str()) == 0) return Status::Ok();
  return Status::FromErrno(name, errno);
#endif
}

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

AtomicFile::AtomicFile(AtomicFile&& other) noexcept { *this = std::move(other); }

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this == &other) return *this;
  Discard();
  file_ = std::move(other.file_);
  name_ = std::move(other.name_);
  target_path_ = std::move(other.target_path_);
  directory_ = std::move(other.directory_);
  temp_path_ = std::exchange(other.temp_path_, {});
  borrowed_ = std::exchange(other.borrowed_, false);
  regular_ = std::exchange(other.regular_, false);
  finished_ = std::exchange(other.finished_, false);
  warning_ = std::move(other.warning_);
  return *this;
}

AtomicFile AtomicFile::Borrow(std::FILE* stream, std::string name) {
  AtomicFile file;
  file.name_ = name;
  file.file_ = File::Borrow(stream, std::move(name));
  file.borrowed_ = true;
  return file;
}

Status AtomicFile::Open(const std::string& path) {
  Discard();
  name_ = path;
  warning_.clear();
  finished_ = false;
  if (IsStreamName(path)) {
    target_path_ = path;
    return file_.Open(path, File::Mode::kCreate);
  }
  target_path_ = ResolveLinks(path);
  directory_ = SplitPath(target_path_).directory;
  // What to do is decided on the file itself, not on its name.
  File target;
  Status opened = target.Open(target_path_, File::Mode::kUpdate, name_);
  if (!opened.ok() && errno != ENOENT) return opened;
  if (opened.ok() && !IsRegularFile(target)) return OpenDirect(std::move(target));
  return OpenTemporary(std::move(target), target_path_);
}

Status AtomicFile::OpenDirect(File target) {
  file_ = std::move(target);
  regular_ = false;
  return Status::Ok();
}

Status AtomicFile::OpenTemporary(File target, const std::string& resolved) {
  const PathParts parts = SplitPath(resolved);
  int error_number = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = JoinPath(parts.directory, TemporaryName(parts.name));
    if (file_.Open(temp, File::Mode::kCreateNew, name_).ok()) {
      temp_path_ = temp;
      if (target.is_open()) KeepModeAndOwner(target, file_);
      return target.Close();
    }
    error_number = errno;
    if (error_number != EEXIST) break;
  }
  if (!target.is_open()) return Fail(error_number);
  // The file may be written, its directory may not: the old way, in place.
  warning_ = name_ + ": cannot create a temporary file beside it (" +
             std::generic_category().message(error_number) + "), so it is written in place";
  if (Status emptied = target.Truncate(); !emptied.ok()) return emptied;
  file_ = std::move(target);
  regular_ = true;
  return Status::Ok();
}

Status AtomicFile::Write(std::span<const char> bytes) { return file_.Write(bytes); }

Status AtomicFile::Suspend() {
  if (borrowed_) return Status::Ok();
  return file_.Close();
}

Status AtomicFile::Resume() {
  if (borrowed_ || finished_ || file_.is_open()) return Status::Ok();
  const std::string& path = temp_path_.empty() ? target_path_ : temp_path_;
  return file_.Open(path, File::Mode::kAppend, name_);
}

Status AtomicFile::Finish(Sync sync) {
  if (borrowed_ || finished_) return Status::Ok();
  if (Status resumed = Resume(); !resumed.ok()) return resumed;
  if (sync == Sync::kFile && (regular_ || !temp_path_.empty())) {
    if (Status synced = file_.Sync(); !synced.ok()) return synced;
  }
  if (Status closed = file_.Close(); !closed.ok()) return closed;
  finished_ = true;
  return Status::Ok();
}

Status AtomicFile::Commit(Sync sync) {
  if (borrowed_) return Status::Ok();
  if (Status finished = Finish(sync); !finished.ok()) return finished;
  if (temp_path_.empty()) return Status::Ok();
  if (Status renamed = Rename(temp_path_, target_path_, name_); !renamed.ok()) return renamed;
  temp_path_.clear();
  if (sync == Sync::kFile) return SyncDirectory(directory_);
  return Status::Ok();
}

void AtomicFile::Discard() {
  (void)file_.Close();
  if (temp_path_.empty()) return;
#ifdef _WIN32
  DeleteFileA(temp_path_.c_str());
#else
  unlink(temp_path_.c_str());
#endif
  temp_path_.clear();
}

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

Status SyncDirectory([[maybe_unused]] const std::string& directory) {
#ifdef _WIN32
  // MOVEFILE_WRITE_THROUGH has brought the new name onto the disk.
  return Status::Ok();
#else
  File dir;
  if (Status opened = dir.Open(directory, File::Mode::kRead); !opened.ok()) return opened;
  // Some file systems cannot sync a directory; the rename stands all the same.
  if (Status synced = dir.Sync(); !synced.ok() && errno != EINVAL) return synced;
  return Status::Ok();
#endif
}

}  // namespace varnel::platform
