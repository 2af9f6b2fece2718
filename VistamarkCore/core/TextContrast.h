#pragma once
// How well text stands out from what is behind it, by the WCAG 2 contrast formula, and text
// colours made readable: text a person must read needs 4.5:1 against its background, text of
// 18 px and larger 3:1.
#include <QColor>

namespace vm {

struct TextContrast {
  static constexpr double kSmallText = 4.5;
  static constexpr double kLargeText = 3.0;
  static constexpr int kLargeTextPixels = 18;

  // The least ratio text of `pixelSize` pixels needs.
  static double minimumFor(int pixelSize) { return pixelSize >= kLargeTextPixels ? kLargeText : kSmallText; }
  // Relative luminance of the colour, its opacity left aside (0 black to 1 white).
  static double luminance(const QColor& colour);
  // The contrast ratio of two colours, opacity left aside: 1 (the same) to 21 (black and white).
  static double ratio(const QColor& a, const QColor& b);
  // `colour` painted at its own opacity over the opaque `background`.
  static QColor over(const QColor& colour, const QColor& background);
  // `wanted` as it shows over `background`, moved toward black or white (whichever stands
  // further from the background) just far enough to reach `minimum`; opaque. A colour that
  // already reads well comes back as it shows.
  static QColor readable(const QColor& wanted, const QColor& background, double minimum = kSmallText);
  // Black or white, whichever reads better on `background`.
  static QColor blackOrWhiteOn(const QColor& background);
};

}  // namespace vm
