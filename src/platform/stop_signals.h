// The signals that ask the program to stop, caught so that it can stop in
// good order and tell which came: SIGINT, SIGTERM and SIGHUP (on Windows
// SIGBREAK, a console's Ctrl+Break, in place of SIGHUP), and SIGPIPE, a
// write to a closed pipe, where the system has it.
#ifndef VARNEL_PLATFORM_STOP_SIGNALS_H_
#define VARNEL_PLATFORM_STOP_SIGNALS_H_

#include <span>
#include <string>
#include <string_view>

namespace varnel::platform {

struct NamedSignal {
  int number;
  std::string_view name;  // "SIGINT" and the like
};

// This system's stop signals.
std::span<const NamedSignal> StopSignals();

// From now on a stop signal is kept for StopSignal, and breaks off the call
// it interrupts, such as a read that waits on a pipe: the handlers restart
// none. A file grown past the system's limit fails its write instead of
// ending the program.
void InstallStopSignals();

// Keeps `signal_number` as the signal that asked to stop, unless one did
// before; what the handlers call, and safe in a signal handler.
void RequestStop(int signal_number);

// The signal that asked to stop; 0 while none has.
int StopSignal();

// The name of a stop signal; "signal N" for another.
std::string SignalName(int signal_number);

}  // namespace varnel::platform

#endif  // VARNEL_PLATFORM_STOP_SIGNALS_H_
