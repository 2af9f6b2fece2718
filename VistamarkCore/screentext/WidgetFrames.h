#pragma once
// Frames drawn around words (a button's outline, a field's or a tab's border, a focus ring).
#include "screentext/ScreenPixels.h"

#include <QRect>

#include <vector>

namespace vm::screentext {

// `parts` without the frames drawn around words: a button's outline, a field's or a tab's border, a
// focus ring. Such a frame is a part that holds other parts side by side, together at least as
// wide as the frame is tall; its words are read without it. (A check box holds a mark no wider
// than itself, an icon a mark of its own: they stay.) Letters that touch the frame went into its
// part: the ink inside the frame, where the words are, comes back as a part of its own. A frame
// whose top and bottom edges were too long to be parts leaves its two sides, facing each other
// with the edges running between them: they go too.
std::vector<QRect> withoutFrames(const Pixels& px, std::vector<QRect> parts);

}  // namespace vm::screentext
