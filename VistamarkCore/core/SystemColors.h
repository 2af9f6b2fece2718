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
  // Recording keyframe outlines and the camera border presets.
  static const Color& red() {
    static const Color color = Color::fromHex(QStringLiteral("#FF3B30"));
    return color;
  }
  static const Color& green() {
    static const Color color = Color::fromHex(QStringLiteral("#34C759"));
    return color;
  }
  static const Color& yellow() {
    static const Color color = Color::fromHex(QStringLiteral("#FFCC00"));
    return color;
  }
  static const Color& orange() {
    static const Color color = Color::fromHex(QStringLiteral("#FF9500"));
    return color;
  }
  // The set-up wizard's drawings: gradients of pictures and the camera bubble.
  static const Color& purple() {
    static const Color color = Color::fromHex(QStringLiteral("#AF52DE"));
    return color;
  }
  static const Color& teal() {
    static const Color color = Color::fromHex(QStringLiteral("#30B0C7"));
    return color;
  }
  static const Color& gray() {
    static const Color color = Color::fromHex(QStringLiteral("#8E8E93"));
    return color;
  }
  // Darker shades of the blue and the green, filled behind white text (the toolbar's Drawing and
  // Saved, the recording picker's tags): white reads on them at 4.5:1 or more, on the bright
  // ones above it would not.
  static const Color& blueFill() {
    static const Color color = Color::fromHex(QStringLiteral("#0062CC"));
    return color;
  }
  static const Color& greenFill() {
    static const Color color = Color::fromHex(QStringLiteral("#1E7B34"));
    return color;
  }
  static const Color& white() {
    static const Color color = Color::fromRgb(1, 1, 1);
    return color;
  }
};

}  // namespace vm
