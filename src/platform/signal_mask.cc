#include "platform/signal_mask.h"

#ifndef _WIN32
#include <pthread.h>
#endif

namespace varnel::platform {

#ifdef _WIN32
// Windows delivers a console's stop on a thread of its own.
SignalsBlocked::SignalsBlocked() = default;
SignalsBlocked::~SignalsBlocked() = default;
#else
SignalsBlocked::SignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  // A write to a closed pipe signals the thread that writes, which must
  // learn of it there.
  sigdelset(&all, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

SignalsBlocked::~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
#endif

}  // namespace varnel::platform
