// What the program asks of an open stream, the way each system answers it.
#ifndef VARNEL_PLATFORM_STREAMS_H_
#define VARNEL_PLATFORM_STREAMS_H_

#include <cstdio>
#include <string_view>

#include "platform/status.h"

namespace varnel::platform {

// True when the stream is an interactive terminal.
bool IsTerminal(std::FILE* stream);

// Writes `text` and a line feed to the stream and flushes it; a failure
// names the stream `name` and the system's reason.
[[nodiscard]] Status WriteLine(std::FILE* stream, std::string_view name, std::string_view text);

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_STREAMS_H_
