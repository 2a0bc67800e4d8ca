// Socket waits on POSIX systems, through poll.
#include <poll.h>

#include "platform/socket_wait.h"

namespace varnel::platform {

SocketReady WaitForSocket(int socket, bool read, bool write, std::chrono::milliseconds timeout) {
  pollfd entry{};
  entry.fd = socket;
  entry.events = static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0));
  SocketReady ready;
  const int polled = poll(&entry, 1, static_cast<int>(timeout.count()));
  if (polled < 0) return ready;  // a signal came; the caller looks at it
  if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return {true, true};
  ready.readable = (entry.revents & POLLIN) != 0;
  ready.writable = (entry.revents & POLLOUT) != 0;
  return ready;
}

}  // namespace varnel::platform
