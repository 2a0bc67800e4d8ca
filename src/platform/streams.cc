#include "platform/streams.h"

#include <sys/stat.h>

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

std::optional<InputShape> DescribeInput(std::FILE* file) {
#ifdef _WIN32
  struct _stat64 info;
  if (_fstat64(_fileno(file), &info) != 0) return std::nullopt;
  const bool regular = (info.st_mode & _S_IFMT) == _S_IFREG;
  const bool pipe = (info.st_mode & _S_IFMT) == _S_IFIFO;
#else
  struct stat info;
  if (fstat(fileno(file), &info) != 0) return std::nullopt;
  const bool regular = S_ISREG(info.st_mode);
  const bool pipe = S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
#endif
  if (regular) return InputShape{InputKind::kRegularFile, static_cast<std::uint64_t>(info.st_size)};
  return InputShape{pipe ? InputKind::kPipe : InputKind::kOther, 0};
}

void UseBinaryMode([[maybe_unused]] std::FILE* stream) {
#ifdef _WIN32
  std::fflush(stream);
  _setmode(_fileno(stream), _O_BINARY);
#endif
}

}  // namespace varnel::platform
