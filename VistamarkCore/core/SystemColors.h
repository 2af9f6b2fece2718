#pragma once
// Named desktop colours used by the markup drawing, as fixed values so that every screen and
// every baked image looks the same whatever the desktop theme.
#include "core/Color.h"

namespace vm {

struct SystemColors {
  // Accent of selection handles and selected palette buttons.
  static const Color& blue() {
    static const Color color = Color::fromHex(QStringLiteral("#007AFF"));
    return color;
  }
  static const Color& white() {
    static const Color color = Color::fromRgb(1, 1, 1);
    return color;
  }
};

}  // namespace vm
