// The stop signal that came, and the signals' names, the same on every
// system; which signals stop the program, and how they are caught, is in
// stop_signals_posix.cc and stop_signals_windows.cc.
#include "platform/stop_signals.h"

#include <csignal>

namespace varnel::platform {
namespace {

// The one thing a signal handler may safely touch.
volatile std::sig_atomic_t stop_signal = 0;

}  // namespace

void RequestStop(int signal_number) {
  if (stop_signal == 0) stop_signal = signal_number;
}

int StopSignal() { return stop_signal; }

std::string SignalName(int signal_number) {
  for (const NamedSignal& named : StopSignals()) {
    if (named.number == signal_number) return std::string(named.name);
  }
  return "signal " + std::to_string(signal_number);
}

}  // namespace varnel::platform
