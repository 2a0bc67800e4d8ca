// The fonts the windows were drawn for, or smaller stand-ins where those are
// missing, and the icon from the program's resources.
#include "window/window_look.h"

#include <QFontDatabase>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace varnel {
namespace {

constexpr const char* kDrawnForFace = "MS Sans Serif";
constexpr double kDrawnForPoints = 8.25;
// Arial-like faces run wider than the face the windows were drawn for; a
// smaller size keeps their captions inside the same boxes.
constexpr double kStandInPoints = 7.5;

// Qt tries the families in the order given, so the narrowest or closest match comes first in
// `stand_ins`.
QFont Face(const QStringList& stand_ins) {
  QFont font;
  if (QFontDatabase::hasFamily(kDrawnForFace)) {
    font.setFamilies({kDrawnForFace});
    font.setPointSizeF(kDrawnForPoints);
  } else {
    font.setFamilies(stand_ins);
    font.setPointSizeF(kStandInPoints);
  }
  return font;
}

}  // namespace

QFont WindowFont() { return Face({"Microsoft Sans Serif", "Liberation Sans", "Arial"}); }

QFont StatusBarFont() {
  return Face({"Liberation Sans Narrow", "Arial Narrow", "Liberation Sans", "Arial"});
}

QFont BoldCaptionFont() {
  QFont font;
  // Unlike Face, this stays at 8.25 points whichever family is found.
  font.setFamilies({kDrawnForFace, "Microsoft Sans Serif", "Liberation Sans", "Arial"});
  font.setPointSizeF(kDrawnForPoints);
  font.setWeight(QFont::Bold);
  return font;
}

QIcon ProgramIcon() {
  QIcon icon;
  icon.addFile(":/varnel/varnel-48.png", QSize(48, 48));
  icon.addFile(":/varnel/varnel-256.png", QSize(256, 256));
  return icon;
}

void CentreOnScreen(QWidget& window) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) return;
  // The free area need not start at 0,0, as with a taskbar at the top or a second screen, so its
  // centre is used rather than half its size.
  window.move(screen->availableGeometry().center() - window.rect().center());
}

void MakeFixedWindow(QWidget& window, int width, int height) {
  // CustomizeWindowHint turns off the default title bar buttons, leaving those named here.
  // Changing the flags hides a visible window, so this belongs before show().
  window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  window.setFixedSize(width, height);
}

}  // namespace varnel
