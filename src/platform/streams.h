#ifndef VARNEL_PLATFORM_STREAMS_H_
#define VARNEL_PLATFORM_STREAMS_H_

#include <cstdint>
#include <cstdio>
#include <optional>

// What the program asks of an open stream, the way each system answers it.
namespace varnel::platform {

// True when the stream is an interactive terminal.
bool IsTerminal(std::FILE* stream);

// The length in bytes of an open regular file; none, with errno set, for a
// directory or when the length cannot be told.
std::optional<std::uint64_t> FileLength(std::FILE* file);

// Makes a stream opened in text mode, such as standard output, pass bytes
// unchanged.
void UseBinaryMode(std::FILE* stream);

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_STREAMS_H_
