#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace varnel::platform {
namespace {

// The C runtime's descriptors on Windows, opened with the code-page names the
// rest of the program uses, and POSIX descriptors elsewhere.
#ifdef _WIN32
constexpr int kBinary = _O_BINARY;
constexpr int kCreateMode = _S_IREAD | _S_IWRITE;
int SystemOpen(const char* path, int flags) { return _open(path, flags | kBinary, kCreateMode); }
long long SystemWrite(int fd, const char* bytes, std::size_t size) {
  return _write(fd, bytes, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
}
long long SystemRead(int fd, std::uint8_t* into, std::size_t size) {
  return _read(fd, into, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
}
int SystemSync(int fd) { return _commit(fd); }
int SystemTruncate(int fd) { return _chsize_s(fd, 0) == 0 ? 0 : -1; }
int SystemClose(int fd) { return _close(fd); }
using StatInfo = struct _stat64;
int SystemStat(int fd, StatInfo& info) { return _fstat64(fd, &info); }
bool IsRegular(const StatInfo& info) { return (info.st_mode & _S_IFMT) == _S_IFREG; }
bool IsDirectory(const StatInfo& info) { return (info.st_mode & _S_IFMT) == _S_IFDIR; }
bool IsPipe(const StatInfo& info) { return (info.st_mode & _S_IFMT) == _S_IFIFO; }
#else
constexpr int kCreateMode = 0666;
int SystemOpen(const char* path, int flags) { return open(path, flags | O_CLOEXEC, kCreateMode); }
long long SystemWrite(int fd, const char* bytes, std::size_t size) {
  return write(fd, bytes, size);
}
long long SystemRead(int fd, std::uint8_t* into, std::size_t size) { return read(fd, into, size); }
int SystemSync(int fd) { return fsync(fd); }
int SystemTruncate(int fd) { return ftruncate(fd, 0); }
int SystemClose(int fd) { return close(fd); }
using StatInfo = struct stat;
int SystemStat(int fd, StatInfo& info) { return fstat(fd, &info); }
bool IsRegular(const StatInfo& info) { return S_ISREG(info.st_mode); }
bool IsDirectory(const StatInfo& info) { return S_ISDIR(info.st_mode); }
bool IsPipe(const StatInfo& info) { return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode); }
#endif

#ifdef _WIN32
// Windows pipes are not polled; a stop there waits for the read to end.
bool WaitReadable(int, const std::function<bool()>&) { return true; }
#else
// False when `stop` says so before the pipe has bytes or its end to read.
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
#endif

int OpenFlags(File::Mode mode) {
  switch (mode) {
    case File::Mode::kRead:
      return O_RDONLY;
    case File::Mode::kCreate:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case File::Mode::kAppend:
      return O_WRONLY | O_CREAT | O_APPEND;
    case File::Mode::kCreateNew:
      return O_WRONLY | O_CREAT | O_EXCL;
    case File::Mode::kUpdate:
      return O_WRONLY;
  }
  return O_RDONLY;
}

}  // namespace

File::~File() { (void)Close(); }

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      owned_(std::exchange(other.owned_, false)),
      name_(std::move(other.name_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)Close();
    handle_ = std::exchange(other.handle_, -1);
    owned_ = std::exchange(other.owned_, false);
    name_ = std::move(other.name_);
  }
  return *this;
}

File File::Borrow(std::FILE* stream, std::string name) {
  std::fflush(stream);
  File file;
#ifdef _WIN32
  file.handle_ = _fileno(stream);
  _setmode(file.handle_, _O_BINARY);
#else
  file.handle_ = fileno(stream);
#endif
  file.name_ = std::move(name);
  return file;
}

Status File::Open(const std::string& path, Mode mode, std::string_view name) {
  if (Status closed = Close(); !closed.ok()) return closed;
  name_ = name.empty() ? path : std::string(name);
  int fd;
  do {
    fd = SystemOpen(path.c_str(), OpenFlags(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(errno);
  handle_ = fd;
  owned_ = true;
  return Status::Ok();
}

Status File::Write(std::span<const char> bytes) {
  while (!bytes.empty()) {
    errno = 0;
    const long long written = SystemWrite(handle_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return Fail(errno != 0 ? errno : EIO);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return Status::Ok();
}

Status File::Read(std::span<std::uint8_t> into, std::size_t& count,
                  const std::function<bool()>& stop) {
  count = 0;
  while (count < into.size()) {
    if (stop && !WaitReadable(handle_, stop)) return Fail(EINTR);
    const long long got = SystemRead(handle_, into.data() + count, into.size() - count);
    if (got < 0) return Fail(errno);
    if (got == 0) break;
    count += static_cast<std::size_t>(got);
  }
  return Status::Ok();
}

Status File::Sync() {
  if (SystemSync(handle_) != 0) return Fail(errno);
  return Status::Ok();
}

Status File::Truncate() {
  if (SystemTruncate(handle_) != 0) return Fail(errno);
  return Status::Ok();
}

Status File::Close() {
  if (handle_ < 0) return Status::Ok();
  const int fd = std::exchange(handle_, -1);
  if (!std::exchange(owned_, false)) return Status::Ok();
  // A close that a signal interrupts has closed the descriptor all the same.
  if (SystemClose(fd) != 0 && errno != EINTR) return Fail(errno);
  return Status::Ok();
}

FileKind File::Kind() const {
  StatInfo info;
  if (SystemStat(handle_, info) != 0) return FileKind::kOther;
  if (IsRegular(info)) return FileKind::kRegular;
  if (IsDirectory(info)) return FileKind::kDirectory;
  return IsPipe(info) ? FileKind::kPipe : FileKind::kOther;
}

std::optional<std::uint64_t> File::Length() const {
  StatInfo info;
  if (SystemStat(handle_, info) != 0 || !IsRegular(info)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

Status File::Fail(int error_number) const {
  Status status = Status::FromErrno(name_, error_number);
  errno = error_number;
  return status;
}

}  // namespace varnel::platform
