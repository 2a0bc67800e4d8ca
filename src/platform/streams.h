#ifndef VARNEL_PLATFORM_STREAMS_H_
#define VARNEL_PLATFORM_STREAMS_H_

#include <cstdio>

// What the program asks of an open stream, the way each system answers it.
namespace varnel::platform {

// True when the stream is an interactive terminal.
bool IsTerminal(std::FILE* stream);

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_STREAMS_H_
