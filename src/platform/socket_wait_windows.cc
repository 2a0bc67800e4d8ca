// Socket waits on Windows, through WSAPoll.
#include <winsock2.h>

#include "platform/socket_wait.h"

namespace varnel::platform {

SocketReady WaitForSocket(int socket, bool read, bool write, std::chrono::milliseconds timeout) {
  WSAPOLLFD entry{};
  entry.fd = static_cast<SOCKET>(socket);
  entry.events = static_cast<SHORT>((read ? POLLRDNORM : 0) | (write ? POLLWRNORM : 0));
  SocketReady ready;
  const int polled = WSAPoll(&entry, 1, static_cast<INT>(timeout.count()));
  // A failed wait counts as ready both ways, like a failed socket, so the caller's next call on it
  // meets the error; the POSIX version reports nothing ready here, since a signal may have ended
  // its poll.
  if (polled < 0) return {true, true};
  if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return {true, true};
  ready.readable = (entry.revents & POLLRDNORM) != 0;
  ready.writable = (entry.revents & POLLWRNORM) != 0;
  return ready;
}

}  // namespace varnel::platform
