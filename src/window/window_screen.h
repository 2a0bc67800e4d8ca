// WindowScreen, the main window as a run's RunScreen, and InputBlocker, which
// keeps input away from the windows while a run goes on.
#ifndef VARNEL_WINDOW_WINDOW_SCREEN_H_
#define VARNEL_WINDOW_WINDOW_SCREEN_H_

#include <QMessageBox>
#include <QObject>
#include <string_view>

#include "run/run_screen.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace varnel {

// The main window as an extraction run sees it: status panel 2, the progress
// bar and modal message boxes. Each change of the panel or the bar is painted
// at once, since the run keeps the window's thread busy until it ends.
class WindowScreen final : public RunScreen {
 public:
  WindowScreen(QWidget& window, QLabel& status_panel, QProgressBar& progress_bar)
      : window_(window), status_panel_(status_panel), progress_bar_(progress_bar) {}

  void SetStatusText(std::string_view text) override;
  int ProgressMax() override;
  void SetProgressValue(int value) override;
  void ShowError(std::string_view message) override;
  void ShowInformation(std::string_view message) override;

 private:
  void ShowMessage(QMessageBox::Icon icon, std::string_view message);

  QWidget& window_;
  QLabel& status_panel_;
  QProgressBar& progress_bar_;
};

// While it lives, mouse and key input to every window is thrown away, except
// to a modal message box, and the close boxes do nothing. Input that arrives
// in the meantime is lost rather than delivered once it is gone.
class InputBlocker final : public QObject {
 public:
  InputBlocker();
  ~InputBlocker() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// A modal box titled with the application title, with one OK button.
void ShowMessageBox(QWidget& window, QMessageBox::Icon icon, const QString& text);

}  // namespace varnel

#endif  // VARNEL_WINDOW_WINDOW_SCREEN_H_
