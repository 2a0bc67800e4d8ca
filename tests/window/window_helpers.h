// Helpers of the window tests: rectangles in twips, a window centred on its
// screen, and a double-click as a mouse sends it.
#ifndef VARNEL_TESTS_WINDOW_WINDOW_HELPERS_H_
#define VARNEL_TESTS_WINDOW_WINDOW_HELPERS_H_

#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdlib>

namespace varnel::testing {

// A rectangle given in twips, in whole pixels at 15 twips a pixel.
inline QRect Pixels(int left, int top, int width, int height) {
  const auto px = [](int twips) { return qRound(twips / 15.0); };
  return QRect(px(left), px(top), px(width), px(height));
}

// Centred up to the window frame, which is not known before the window shows.
inline bool IsCentred(const QWidget& window) {
  const QPoint off = window.geometry().center() - window.screen()->availableGeometry().center();
  const QSize frame = window.frameGeometry().size() - window.size();
  return std::abs(off.x()) <= frame.width() + 1 && std::abs(off.y()) <= frame.height() + 1;
}

// Press, release, double-click and release, as a mouse sends them.
inline void DoubleClick(QWidget* widget, QPoint point) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, point);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, point);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, point);
}

}  // namespace varnel::testing

#endif  // VARNEL_TESTS_WINDOW_WINDOW_HELPERS_H_
