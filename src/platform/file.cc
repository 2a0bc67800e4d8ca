// File's own logic, the same on every system: retries after a signal,
// whole writes, and failures that name the file. The calls it makes are
// each system's own (file_calls.h).
#include "platform/file.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "platform/file_calls.h"
#include "platform/stop_signals.h"

namespace varnel::platform {
namespace {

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
  // Reached only by a value outside the enum; read-only neither creates nor empties a file.
  return O_RDONLY;
}

}  // namespace

File::~File() { (void)Close(); }

// The source is left with -1 and unowned, so its destructor closes nothing and the descriptor is
// closed once.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      owned_(std::exchange(other.owned_, false)),
      name_(std::move(other.name_)) {}

File& File::operator=(File&& other) noexcept {
  // Without this check, assigning a file to itself would close it.
  if (this != &other) {
    (void)Close();
    handle_ = std::exchange(other.handle_, -1);
    owned_ = std::exchange(other.owned_, false);
    name_ = std::move(other.name_);
  }
  return *this;
}

File File::Borrow(std::FILE* stream, std::string name) {
  // Writes through the descriptor bypass the stream's buffer, so bytes still held there would
  // otherwise come out after later ones.
  std::fflush(stream);
  File file;
  file.handle_ = file_calls::StreamHandle(stream);
  file.name_ = std::move(name);
  return file;
}

Status File::Open(const std::string& path, Mode mode, std::string_view name) {
  // A failed close of the previous file ends here, before name_ changes, so the message names that
  // file.
  if (Status closed = Close(); !closed.ok()) return closed;
  name_ = name.empty() ? path : std::string(name);
  int fd;
  // An interrupted open is tried again unless a stop signal was the cause; then EINTR goes to
  // Fail.
  do {
    fd = file_calls::Open(path.c_str(), OpenFlags(mode));
  } while (fd < 0 && errno == EINTR && StopSignal() == 0);
  if (fd < 0) return Fail(errno);
  handle_ = fd;
  owned_ = true;
  return Status::Ok();
}

Status File::Write(std::span<const char> bytes) {
  // The system may take only part: of 10 bytes with 4 written, the next round offers the remaining
  // 6.
  while (!bytes.empty()) {
    // Cleared so that a write of 0 bytes that sets no reason is reported as EIO, not with an older
    // call's errno.
    errno = 0;
    const long long written = file_calls::Write(handle_, bytes);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return Fail(errno != 0 ? errno : EIO);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return Status::Ok();
}

Status File::Read(std::span<std::uint8_t> into, std::size_t* count,
                  const std::function<bool()>& stop) {
  *count = 0;
  while (*count < into.size()) {
    // Asked before each partial read, not just the first. On this and other failures *count keeps
    // what has already arrived.
    if (stop && !file_calls::WaitReadable(handle_, stop)) return Fail(EINTR);
    const long long got = file_calls::Read(handle_, into.subspan(*count));
    if (got < 0) return Fail(errno);
    // The end of the file is no failure: the caller sees Ok with *count below into.size().
    if (got == 0) break;
    *count += static_cast<std::size_t>(got);
  }
  return Status::Ok();
}

Status File::Sync() {
  if (file_calls::Sync(handle_) != 0) return Fail(errno);
  return Status::Ok();
}

Status File::Truncate() {
  if (file_calls::Truncate(handle_) != 0) return Fail(errno);
  return Status::Ok();
}

Status File::Close() {
  if (handle_ < 0) return Status::Ok();
  // Given up before the close, so that a second Close or the destructor cannot close a number the
  // system may have handed out again.
  const int fd = std::exchange(handle_, -1);
  if (!std::exchange(owned_, false)) return Status::Ok();
  // A close that a signal interrupts has closed the descriptor all the same.
  if (file_calls::Close(fd) != 0 && errno != EINTR) return Fail(errno);
  return Status::Ok();
}

FileKind File::Kind() const {
  // A file whose facts cannot be had counts as kOther, and Length gives none for it.
  const std::optional<file_calls::FileFacts> facts = file_calls::Facts(handle_);
  return facts ? facts->kind : FileKind::kOther;
}

std::optional<std::uint64_t> File::Length() const {
  const std::optional<file_calls::FileFacts> facts = file_calls::Facts(handle_);
  if (!facts || facts->kind != FileKind::kRegular) return std::nullopt;
  return facts->length;
}

Status File::Fail(int error_number) const { return Status::FromErrno(name_, error_number); }

}  // namespace varnel::platform
