// File's calls on Windows: the C runtime's descriptors, opened in binary
// mode with the code-page names the rest of the program uses.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <climits>

#include "platform/file_calls.h"

namespace varnel::platform::file_calls {
namespace {

constexpr int kCreateMode = _S_IREAD | _S_IWRITE;

// The runtime's calls take an int's worth of bytes at a time.
unsigned ChunkSize(std::size_t size) {
  return static_cast<unsigned>(size > INT_MAX ? INT_MAX : size);
}

FileKind KindOf(const struct _stat64& info) {
  switch (info.st_mode & _S_IFMT) {
    case _S_IFREG:
      return FileKind::kRegular;
    case _S_IFDIR:
      return FileKind::kDirectory;
    case _S_IFIFO:
      return FileKind::kPipe;
    default:
      return FileKind::kOther;
  }
}

}  // namespace

int Open(const char* path, int flags) { return _open(path, flags | _O_BINARY, kCreateMode); }

long long Write(int fd, std::span<const char> bytes) {
  return _write(fd, bytes.data(), ChunkSize(bytes.size()));
}

long long Read(int fd, std::span<std::uint8_t> into) {
  return _read(fd, into.data(), ChunkSize(into.size()));
}

int Sync(int fd) { return _commit(fd); }

int Truncate(int fd) { return _chsize_s(fd, 0) == 0 ? 0 : -1; }

int Close(int fd) { return _close(fd); }

std::optional<FileFacts> Facts(int fd) {
  struct _stat64 info;
  if (_fstat64(fd, &info) != 0) return std::nullopt;
  return FileFacts{KindOf(info), static_cast<std::uint64_t>(info.st_size)};
}

// Windows pipes are not polled; a stop there waits for the read to end.
bool WaitReadable(int, const std::function<bool()>&) { return true; }

int StreamHandle(std::FILE* stream) {
  const int fd = _fileno(stream);
  _setmode(fd, _O_BINARY);
  return fd;
}

}  // namespace varnel::platform::file_calls
