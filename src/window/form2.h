// Form2, the About window.
#ifndef VARNEL_WINDOW_FORM2_H_
#define VARNEL_WINDOW_FORM2_H_

#include <QString>
#include <QWidget>

namespace varnel {

// The About window: the program's author, version and copyright holder. It
// has no owner window. "OK" hides it; its close box destroys it.
class Form2 final : public QWidget {
  Q_OBJECT

 public:
  Form2();

 signals:
  // The close box was used; the window deletes itself next.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
};

// "1.0.0" for version 1.0.0.
QString VersionLabelText(int major, int minor, int revision);

}  // namespace varnel

#endif  // VARNEL_WINDOW_FORM2_H_
