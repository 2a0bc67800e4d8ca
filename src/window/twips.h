// Twips, the unit the windows are laid out in, and their conversion to pixels.
#ifndef VARNEL_WINDOW_TWIPS_H_
#define VARNEL_WINDOW_TWIPS_H_

#include <QRect>

namespace varnel {

// The windows are laid out in twips, 15 to a pixel at 96 dots per inch.
inline constexpr int kTwipsPerPixel = 15;

// The nearest whole pixel; no layout value falls halfway between two.
constexpr int Twips(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

inline QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

}  // namespace varnel

#endif  // VARNEL_WINDOW_TWIPS_H_
