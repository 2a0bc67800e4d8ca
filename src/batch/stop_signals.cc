/*
 * Turns stop signals into a flag that the program polls. The handler only stores the number, and
 * StopSignal hands it to whoever decides to end the work or to pick an exit status. Nothing is
 * recorded before InstallStopSignals has run.
 */
#include "batch/stop_signals.h"

#include <csignal>

namespace varnel {
namespace {

// The one thing a signal handler may safely touch.
volatile std::sig_atomic_t stop_signal = 0;

// The first signal wins: a SIGTERM after a SIGINT changes nothing, so the status names what began
// the stop.
extern "C" void RequestStop(int signal_number) {
  if (stop_signal == 0) stop_signal = signal_number;
}

}  // namespace

void InstallStopSignals() {
#ifdef _WIN32
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  std::signal(SIGBREAK, RequestStop);
#else
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns at once
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    sigaction(signal_number, &action, nullptr);
  }
  // When ignored, the write fails with EFBIG.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

int StopSignal() { return stop_signal; }

std::string SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
#ifdef _WIN32
    case SIGBREAK:
      return "SIGBREAK";
#else
    case SIGHUP:
      return "SIGHUP";
    case SIGPIPE:
      return "SIGPIPE";
#endif
    default:
      return "signal " + std::to_string(signal_number);
  }
}

}  // namespace varnel
