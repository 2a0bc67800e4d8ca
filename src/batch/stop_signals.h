#ifndef VARNEL_BATCH_STOP_SIGNALS_H_
#define VARNEL_BATCH_STOP_SIGNALS_H_

#include <string>

namespace varnel {

// SIGINT, SIGTERM and SIGHUP ask the run to stop at its next batch of
// records; a read that waits on a pipe is broken off for it as well, since
// the handlers do not restart the calls they interrupt. A write to a closed
// pipe (SIGPIPE) stops the run the same way, and a file grown past the
// system's limit fails its write instead of ending the program.
void InstallStopSignals();

// The signal that asked the run to stop; 0 while none has.
int StopSignal();

// "SIGINT" and the like.
std::string SignalName(int signal_number);

}  // namespace varnel

#endif  // VARNEL_BATCH_STOP_SIGNALS_H_
