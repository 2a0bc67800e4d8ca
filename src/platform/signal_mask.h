// SignalsBlocked keeps the stop signals away from the pipeline's threads, so
// that a stop reaches the thread that reads the input.
#ifndef VARNEL_PLATFORM_SIGNAL_MASK_H_
#define VARNEL_PLATFORM_SIGNAL_MASK_H_

#ifndef _WIN32
#include <signal.h>
#endif

namespace varnel::platform {

// While it lives, the calling thread takes no signals but a write's own
// SIGPIPE, and neither does a thread it starts, for good. A signal that asks a program to stop then
// reaches the thread that reads the input and breaks off a read that waits,
// not a worker that would go on waiting.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();

  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
#ifndef _WIN32
  sigset_t previous_;
#endif
};

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_SIGNAL_MASK_H_
