// File's calls on POSIX systems: descriptors opened close-on-exec, and
// waits on a pipe that ask for a stop every tenth of a second.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_calls.h"
#include "platform/stop_signals.h"

namespace varnel::platform::file_calls {
namespace {

constexpr int kCreateMode = 0666;
constexpr int kSliceMs = 100;

bool IsFifo(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISFIFO(info.st_mode);
}

// A FIFO opened for reading without waiting has a writer once it has bytes
// to read, or once a writer has come and gone; until then a read would take
// it for an empty pipe. False when a stop signal came first.
bool WaitForWriter(int fd) {
  for (;;) {
    if (StopSignal() != 0) return false;
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, kSliceMs);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
}

FileKind KindOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(info.st_mode)) return FileKind::kDirectory;
  // A socket is read as a pipe is, until the writer closes it.
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FileKind::kPipe;
  return FileKind::kOther;
}

}  // namespace

// The opening of a FIFO waits for its other end, and a plain open() would
// wait for good, deaf to a stop signal: a FIFO is opened without waiting,
// and its other end waited for in slices that a stop signal ends, with
// EINTR. Reads and writes then wait as they always do. Any other file opens
// as it always did.
int Open(const char* path, int flags) {
  if (!IsFifo(path)) return open(path, flags | O_CLOEXEC, kCreateMode);
  for (;;) {
    const int fd = open(path, flags | O_CLOEXEC | O_NONBLOCK, kCreateMode);
    if (fd < 0) {
      // A FIFO that no reader holds open takes no writer yet.
      if (errno != ENXIO) return -1;
      if (StopSignal() != 0) {
        errno = EINTR;
        return -1;
      }
      poll(nullptr, 0, kSliceMs);
      continue;
    }
    if ((flags & O_ACCMODE) == O_RDONLY && !WaitForWriter(fd)) {
      close(fd);
      errno = EINTR;
      return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
}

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
