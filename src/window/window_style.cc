// WindowStyle's indicator sizes and the narrow drop-down arrow of its combo
// boxes.
#include "window/window_style.h"

#include <QApplication>
#include <QStyleOptionComboBox>

namespace varnel {
namespace {

constexpr int kIndicatorPixels = 13;
constexpr int kComboArrowPixels = 13;
constexpr int kComboFramePixels = 2;

}  // namespace

// Passing the style's name rather than its pointer makes the proxy create its own instance; given
// the pointer, it would take ownership of the style the application still uses. The QApplication
// must exist by now.
WindowStyle::WindowStyle() : QProxyStyle(QApplication::style()->name()) {}

int WindowStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const {
  switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
      return kIndicatorPixels;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

QRect WindowStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                  SubControl sub_control, const QWidget* widget) const {
  // The rectangles below are worked out from the option's own, so a call without an option goes to
  // the base style.
  if (control != CC_ComboBox || option == nullptr) {
    return QProxyStyle::subControlRect(control, option, sub_control, widget);
  }
  const QRect& box = option->rect;
  QRect rect;
  switch (sub_control) {
    case SC_ComboBoxArrow:
      // QRect's right() is left + width - 1, hence the + 1: in a box 60 wide at 0, the arrow
      // covers 47 to 59.
      rect = QRect(box.right() - kComboArrowPixels + 1, box.top(), kComboArrowPixels, box.height());
      break;
    case SC_ComboBoxEditField:
      // In the same box the text gets 60 - 13 - 4 = 43 pixels, 2 to 44, which leaves a frame's
      // width before the arrow.
      rect = QRect(box.left() + kComboFramePixels, box.top() + kComboFramePixels,
                   box.width() - kComboArrowPixels - 2 * kComboFramePixels,
                   box.height() - 2 * kComboFramePixels);
      break;
    default:
      return QProxyStyle::subControlRect(control, option, sub_control, widget);
  }
  // Both rectangles assume left-to-right layout; this mirrors them within the box for
  // right-to-left.
  return visualRect(option->direction, box, rect);
}

}  // namespace varnel
