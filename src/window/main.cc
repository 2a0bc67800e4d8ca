// varnel's main: the application named, the main window shown, and its Execute
// wired to the run.
#include <QApplication>

#include "varnel/version.h"
#include "window/form1.h"
#include "window/run_controller.h"
#include "window/window_look.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(varnel::kApplicationTitle));
  QApplication::setApplicationVersion(QString::fromLatin1(varnel::kVersionText));
  QApplication::setDesktopFileName("varnel");
  QApplication::setWindowIcon(varnel::ProgramIcon());
  varnel::Form1 form1;
  // Declared after the window it refers to, so it is destroyed first.
  const varnel::RunController controller(form1);
  form1.show();
  return QApplication::exec();
}
