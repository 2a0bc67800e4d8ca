// WindowScreen's panel, bar and message boxes, painted at once, and the kinds
// of event that InputBlocker throws away.
#include "window/window_screen.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include "varnel/version.h"
#include "window/local_text.h"

namespace varnel {
namespace {

// Painting needs the event loop, and the run holds it; input is dropped by the
// run's InputBlocker meanwhile.
void PaintNow() { QCoreApplication::processEvents(); }

// Close counts as input, so a window cannot be shut in the middle of a run. Paint, timer and other
// events fall to the default and pass, which keeps the display alive.
bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

void WindowScreen::SetStatusText(std::string_view text) {
  status_panel_.setText(FromLocal8Bit(text));
  PaintNow();
}

int WindowScreen::ProgressMax() { return progress_bar_.maximum(); }

void WindowScreen::SetProgressValue(int value) {
  progress_bar_.setValue(value);
  PaintNow();
}

void WindowScreen::ShowError(std::string_view message) {
  ShowMessage(QMessageBox::Critical, message);
}

void WindowScreen::ShowInformation(std::string_view message) {
  ShowMessage(QMessageBox::Information, message);
}

void WindowScreen::ShowMessage(QMessageBox::Icon icon, std::string_view message) {
  ShowMessageBox(window_, icon, FromLocal8Bit(message));
}

// A filter on the application object sees events before their receivers do, so one filter covers
// all the windows.
InputBlocker::InputBlocker() { qApp->installEventFilter(this); }

InputBlocker::~InputBlocker() { qApp->removeEventFilter(this); }

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
  if (!IsInput(event->type())) return false;
  // Qt hands a native window's input on to its widgets, where it is caught.
  const auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr) return false;
  // Without this exception the OK button of a message box shown during a run would be dead, and
  // the run would wait on it for good.
  if (widget->window()->isModal()) return false;
  // A close event starts out accepted, and swallowing it alone would still close the window;
  // ignoring it keeps the window open.
  event->ignore();
  return true;
}

void ShowMessageBox(QWidget& window, QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QString::fromLatin1(kApplicationTitle), text, QMessageBox::Ok, &window);
  // Application modality also blocks windows that `window` does not own. The call below returns
  // once the box is dismissed, so the caller waits for the operator.
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace varnel
