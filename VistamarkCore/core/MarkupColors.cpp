/*
 * Keeps the palette's presets in function-local statics and returns references to them.
 */
#include "core/MarkupColors.h"

namespace vm {

const std::vector<Color>& MarkupColors::presets() {
  static const std::vector<Color> colors = [] {
    std::vector<Color> made;
    for (const char* text : {"#EF4444", "#F59E0B", "#3B82F6", "#10B981", "#FFFFFF", "#000000"})
      made.push_back(Color::fromHex(QString::fromLatin1(text)));
    return made;
  }();
  return colors;
}

// Follows the list's order: putting another colour first in presets() changes the default, now
// #EF4444.
const Color& MarkupColors::defaultColor() { return presets().front(); }

const std::vector<double>& MarkupColors::strokePresets() {
  static const std::vector<double> widths{3.0, 6.0, 11.0};
  return widths;
}

}  // namespace vm
