#pragma once
// The bullet that starts an item of a list ("• Back up the database first").
#include "screentext/ScreenPixels.h"
#include "screentext/TextLine.h"

#include <vector>

namespace vm::screentext {

// Takes the bullet that starts a list item out of each of `lines` into the line's `bullet`: a
// filled round dot about half as tall as the lower-case letters, floating about their middle,
// standing alone a little before the first word. A recognizer reads it as "*" or "«", or not at
// all; the line's reading gets its "•" from these pixels instead. A full stop is smaller and sits
// on the baseline, an "o" is hollow and sits on it too, a middle dot is far smaller. A bullet too
// small to join the words beside it (found as a line of its own) goes to the line after it.
void takeListBullets(const Pixels& px, std::vector<TextLine>& lines);

}  // namespace vm::screentext
