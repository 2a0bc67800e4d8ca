// The windows' look: their fonts, the program's icon, and a window centred on
// its screen and of a fixed size.
#ifndef VARNEL_WINDOW_WINDOW_LOOK_H_
#define VARNEL_WINDOW_WINDOW_LOOK_H_

#include <QFont>
#include <QIcon>

class QWidget;

namespace varnel {

// The windows' ordinary font: a small sans serif whose width fits the
// captions into their boxes.
QFont WindowFont();

// A narrower face for the status bar, whose first panel must hold the date
// with the month's full name.
QFont StatusBarFont();

// The bold captions of the About window.
QFont BoldCaptionFont();

// The program's own icon, the same on every window.
QIcon ProgramIcon();

// Places a top-level window in the middle of its screen's free area.
void CentreOnScreen(QWidget& window);

// Title bar with a close box only, and a size the operator cannot change.
void MakeFixedWindow(QWidget& window, int width, int height);

}  // namespace varnel

#endif  // VARNEL_WINDOW_WINDOW_LOOK_H_
