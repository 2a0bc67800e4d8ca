// The system's calls behind File, one set for each system: file_posix.cc
// and file_windows.cc. Each answers as the system does, -1 for a failure
// with the reason in errno, for File to turn into a Status.
#ifndef VARNEL_PLATFORM_FILE_CALLS_H_
#define VARNEL_PLATFORM_FILE_CALLS_H_

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>

#include "platform/file.h"

namespace varnel::platform::file_calls {

// A descriptor of `path` opened with the <fcntl.h> `flags`, bytes passing
// unchanged; -1 when the system refuses.
int Open(const char* path, int flags);
// The count of bytes written, or -1.
long long Write(int fd, std::span<const char> bytes);
// The count of bytes read, 0 at the end, or -1.
long long Read(int fd, std::span<std::uint8_t> into);
int Sync(int fd);
// Empties the file.
int Truncate(int fd);
int Close(int fd);

// What an open file is, and its length when it is a regular file.
struct FileFacts {
  FileKind kind = FileKind::kOther;
  std::uint64_t length = 0;
};
// None when the system cannot tell.
std::optional<FileFacts> Facts(int fd);

// False when `stop` says so before the pipe has bytes or its end to read.
bool WaitReadable(int fd, const std::function<bool()>& stop);

// The descriptor of a standard stream, set to pass bytes unchanged.
int StreamHandle(std::FILE* stream);

}  // namespace varnel::platform::file_calls

#endif  // VARNEL_PLATFORM_FILE_CALLS_H_
