// WindowStyle, the platform's style with the proportions of the classic Windows
// controls the main window was laid out for.
#ifndef VARNEL_WINDOW_WINDOW_STYLE_H_
#define VARNEL_WINDOW_WINDOW_STYLE_H_

#include <QProxyStyle>

namespace varnel {

// The platform's style with the proportions of the classic Windows controls
// the main window was laid out for: 13-pixel check and option indicators,
// which a 13-pixel-high option button holds whole, and a slim drop-down
// arrow that leaves a narrow combo box room for its text.
class WindowStyle final : public QProxyStyle {
 public:
  // Built on a style of the kind the application uses, so that the window's
  // other controls look the same as elsewhere.
  WindowStyle();

  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                       SubControl sub_control, const QWidget* widget = nullptr) const override;
};

}  // namespace varnel

#endif  // VARNEL_WINDOW_WINDOW_STYLE_H_
