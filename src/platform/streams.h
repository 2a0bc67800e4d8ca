#ifndef VARNEL_PLATFORM_STREAMS_H_
#define VARNEL_PLATFORM_STREAMS_H_

#include <cstdint>
#include <cstdio>
#include <optional>

// What the program asks of an open stream, the way each system answers it.
namespace varnel::platform {

// True when the stream is an interactive terminal.
bool IsTerminal(std::FILE* stream);

// What an open input is: a regular file of a known length; a pipe, FIFO or
// socket, whose bytes come until the writer closes it and whose length is
// not known before; or anything else (a directory, a device), which holds no
// billing file.
enum class InputKind { kRegularFile, kPipe, kOther };
struct InputShape {
  InputKind kind = InputKind::kOther;
  std::uint64_t length = 0;  // of a regular file
};

// None, with errno set, when the system cannot tell.
std::optional<InputShape> DescribeInput(std::FILE* file);

// Makes a stream opened in text mode, such as standard output, pass bytes
// unchanged.
void UseBinaryMode(std::FILE* stream);

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_STREAMS_H_
