#pragma once
// The edges of long borders and rules, and of frames' sides, left out of a picture's edges so that
// text drawn against them is not taken for part of them.
#include "screentext/ScreenPixels.h"

#include <cstdint>
#include <vector>

namespace vm::screentext {

// `edges` (one per pixel of `px`, set where it differs from its right or lower neighbour) without
// those of long straight rules across and down (a grid's rules running on through each other),
// of upright borders taller than any line, and of frames' sides from one corner to the other
// where they are drawn flat or have glyphs against them.
void clearRules(const Pixels& px, std::vector<uint8_t>& edges);

}  // namespace vm::screentext
