// What the program asks of an open stream on POSIX systems.
#include <unistd.h>

#include "platform/streams.h"

namespace varnel::platform {

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

}  // namespace varnel::platform
