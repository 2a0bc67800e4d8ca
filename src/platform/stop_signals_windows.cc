// The stop signals of Windows, where a console's Ctrl+C and Ctrl+Break come
// as SIGINT and SIGBREAK, caught through the C runtime.
#include <csignal>

#include "platform/stop_signals.h"

namespace varnel::platform {
namespace {

constexpr NamedSignal kStopSignals[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGBREAK, "SIGBREAK"}};

extern "C" void OnStopSignal(int signal_number) { RequestStop(signal_number); }

}  // namespace

std::span<const NamedSignal> StopSignals() { return kStopSignals; }

void InstallStopSignals() {
  for (const NamedSignal& named : kStopSignals) std::signal(named.number, OnStopSignal);
}

}  // namespace varnel::platform
