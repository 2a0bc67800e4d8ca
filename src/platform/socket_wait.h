// A short wait on a network socket, for a caller that must look at a stop
// or a time limit between waits: a library's own blocking waits see neither.
#ifndef VARNEL_PLATFORM_SOCKET_WAIT_H_
#define VARNEL_PLATFORM_SOCKET_WAIT_H_

#include <chrono>

namespace varnel::platform {

struct SocketReady {
  bool readable = false;
  bool writable = false;
};

// Waits at most `timeout` for `socket` (as a library such as libpq gives it)
// to be readable, when `read`, or writable, when `write`. A signal that
// comes ends the wait early with nothing ready; a socket that failed counts
// as ready both ways, so that the caller's next call on it tells why.
SocketReady WaitForSocket(int socket, bool read, bool write, std::chrono::milliseconds timeout);

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_SOCKET_WAIT_H_
