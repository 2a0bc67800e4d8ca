#include "platform/streams.h"

#include <sys/stat.h>

#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace varnel::platform {

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  // _isatty() also says yes for NUL and other character devices; only a
  // console has a console mode.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

std::optional<std::uint64_t> FileLength(std::FILE* file) {
#ifdef _WIN32
  struct _stat64 info;
  if (_fstat64(_fileno(file), &info) != 0) return std::nullopt;
  const bool regular = (info.st_mode & _S_IFMT) == _S_IFREG;
  const bool directory = (info.st_mode & _S_IFMT) == _S_IFDIR;
#else
  struct stat info;
  if (fstat(fileno(file), &info) != 0) return std::nullopt;
  const bool regular = S_ISREG(info.st_mode);
  const bool directory = S_ISDIR(info.st_mode);
#endif
  if (!regular) {
    errno = directory ? EISDIR : ENOTSUP;
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(info.st_size);
}

void UseBinaryMode([[maybe_unused]] std::FILE* stream) {
#ifdef _WIN32
  std::fflush(stream);
  _setmode(_fileno(stream), _O_BINARY);
#endif
}

}  // namespace varnel::platform
