// RunController's one step: the window's input shut off for as long as the run
// takes.
#include "window/run_controller.h"

#include "window/form1.h"
#include "window/window_screen.h"

namespace varnel {

RunController::RunController(Form1& window) : window_(window) {
  connect(&window_, &Form1::executeRequested, this, &RunController::Run, Qt::DirectConnection);
}

void RunController::Run(const RunSettings& settings) {
  const InputBlocker blocker;
  ExtractionRun(settings, window_.screen(), clock_);
}

}  // namespace varnel
