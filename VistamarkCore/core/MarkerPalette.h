#pragma once
// Fixed colours of the numbered marker regions. Marker n (1-based) takes border[(n - 1) % 8],
// its label dot dot[(n - 1) % 8]; badges are ringed with badgeRing, label plates filled with
// labelFill. Made once on first use (thread-safe) and never changed.
#include <vector>

#include "core/Color.h"

namespace vm {

class MarkerPalette {
 public:
  MarkerPalette() = delete;
  static const std::vector<Color>& border();  // eight colours
  static const std::vector<Color>& dot();     // eight lighter companions, same order
  static const Color& badgeRing();
  static const Color& labelFill();            // dark plate, alpha 0.9
};

}  // namespace vm
