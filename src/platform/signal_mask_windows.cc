// Blocked signals on Windows, which delivers a console's stop on a thread of
// its own: there is nothing to block.
#include "platform/signal_mask.h"

namespace varnel::platform {

SignalsBlocked::SignalsBlocked() = default;
SignalsBlocked::~SignalsBlocked() = default;

}  // namespace varnel::platform
