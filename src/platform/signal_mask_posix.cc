// Blocked signals on POSIX systems, by the thread's signal mask.
#include <pthread.h>

#include "platform/signal_mask.h"

namespace varnel::platform {

SignalsBlocked::SignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  // A write to a closed pipe signals the thread that writes, which must
  // learn of it there.
  sigdelset(&all, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

SignalsBlocked::~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace varnel::platform
