#pragma once
// Colour and stroke-width presets of the markup palette. Built once on first use (thread-safe).
#include <vector>

#include "core/Color.h"

namespace vm {

class MarkupColors {
 public:
  MarkupColors() = delete;
  // Six colours in palette order: red, amber, blue, green, white, black.
  static const std::vector<Color>& presets();
  // The first preset (the very same object): the initial markup colour of every mode.
  static const Color& defaultColor();
  // Stroke widths in points that the palette's three stroke buttons set: 3, 6, 11.
  static const std::vector<double>& strokePresets();
};

}  // namespace vm
