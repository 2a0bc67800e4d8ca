// File's calls on POSIX systems: descriptors opened close-on-exec, and a
// wait on a pipe that asks the stop every tenth of a second.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_calls.h"

namespace varnel::platform::file_calls {
namespace {

constexpr int kCreateMode = 0666;

FileKind KindOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(info.st_mode)) return FileKind::kDirectory;
  // A socket is read as a pipe is, until the writer closes it.
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FileKind::kPipe;
  return FileKind::kOther;
}

}  // namespace

int Open(const char* path, int flags) { return open(path, flags | O_CLOEXEC, kCreateMode); }

long long Write(int fd, std::span<const char> bytes) {
  return write(fd, bytes.data(), bytes.size());
}

long long Read(int fd, std::span<std::uint8_t> into) { return read(fd, into.data(), into.size()); }

int Sync(int fd) { return fsync(fd); }

int Truncate(int fd) { return ftruncate(fd, 0); }

int Close(int fd) { return close(fd); }

std::optional<FileFacts> Facts(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return std::nullopt;
  return FileFacts{KindOf(info), static_cast<std::uint64_t>(info.st_size)};
}

bool WaitReadable(int fd, const std::function<bool()>& stop) {
  constexpr int kSliceMs = 100;
  for (;;) {
    if (stop()) return false;
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, kSliceMs);
    // A signal breaks off the wait: the stop is asked again first.
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
}

int StreamHandle(std::FILE* stream) { return fileno(stream); }

}  // namespace varnel::platform::file_calls
