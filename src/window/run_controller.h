// RunController runs the extraction that the main window asks for, on the
// window's thread.
#ifndef VARNEL_WINDOW_RUN_CONTROLLER_H_
#define VARNEL_WINDOW_RUN_CONTROLLER_H_

#include <QObject>

#include "run/extraction_run.h"
#include "run/system_clock.h"

namespace varnel {

class Form1;

// Runs the extraction each time the main window asks for one: inside the
// handler of "Execute", on the window's thread and to its end, with the
// window's input shut off, so that no option can change under the run and no
// second run can start.
class RunController final : public QObject {
 public:
  // `window` outlives the controller.
  explicit RunController(Form1& window);

 private:
  void Run(const RunSettings& settings);

  Form1& window_;
  SystemClock clock_;
};

}  // namespace varnel

#endif  // VARNEL_WINDOW_RUN_CONTROLLER_H_
