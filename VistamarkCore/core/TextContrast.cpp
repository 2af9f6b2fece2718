/*
 * Finds a text colour that contrasts enough with its background. A wanted colour is first
 * flattened onto the background, then kept if its luminance ratio reaches the minimum, or else
 * shifted toward black or white. Luminance ignores alpha, so translucent colours must be flattened
 * before they are measured.
 */
#include "core/TextContrast.h"

#include <algorithm>
#include <cmath>

namespace vm {

namespace {

double linear(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mix(const QColor& from, const QColor& to, double t) {
  auto channel = [t](int a, int b) { return qRound(a + (b - a) * t); };
  return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

}  // namespace

double TextContrast::luminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double TextContrast::ratio(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  // Argument order does not matter, and 0.05 keeps the divisor above zero: black against white
  // gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TextContrast::over(const QColor& colour, const QColor& background) {
  const QColor top = colour.toRgb();
  const QColor bottom = background.toRgb();
  // Alpha becomes the mixing step, so 0 yields the background and 1 the colour; the result is
  // opaque.
  return mix(bottom, QColor(top.red(), top.green(), top.blue()), top.alphaF());
}

QColor TextContrast::blackOrWhiteOn(const QColor& background) {
  return ratio(Qt::black, background) >= ratio(Qt::white, background) ? QColor(Qt::black) : QColor(Qt::white);
}

QColor TextContrast::readable(const QColor& wanted, const QColor& background, double minimum) {
  const QColor shown = over(wanted, background);
  if (ratio(shown, background) >= minimum) return shown;
  const QColor extreme = blackOrWhiteOn(background);
  // The least step toward the extreme that reaches the minimum; rounding to whole channel values
  // is checked on the colour itself, so the result never falls short by a rounding.
  double low = 0;
  // `high` is either a step that passed or still 1, so an unreachable minimum returns the extreme
  // itself.
  double high = 1;
  for (int i = 0; i < 20; ++i) {
    const double middle = (low + high) / 2;
    if (ratio(mix(shown, extreme, middle), background) >= minimum) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return mix(shown, extreme, high);
}

}  // namespace vm
