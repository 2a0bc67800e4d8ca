// The stop signals of POSIX systems, caught by sigaction without
// SA_RESTART, so that a blocked read returns at once.
#include <csignal>

#include "platform/stop_signals.h"

namespace varnel::platform {
namespace {

constexpr NamedSignal kStopSignals[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGPIPE, "SIGPIPE"}};

extern "C" void OnStopSignal(int signal_number) { RequestStop(signal_number); }

}  // namespace

std::span<const NamedSignal> StopSignals() { return kStopSignals; }

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns at once
  for (const NamedSignal& named : kStopSignals) sigaction(named.number, &action, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace varnel::platform
