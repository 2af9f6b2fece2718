#pragma once
// Marks widgets draw against the ends of a line: carets, cursors, the sides of fields, check
// boxes, radio buttons and coloured icons.
#include "screentext/ScreenPixels.h"
#include "screentext/TextLine.h"

namespace vm::screentext {

// Takes the marks widgets draw at the ends of a line out of it: carets, cursors and the sides of
// frames (on their own or touching the first or last letter), check boxes, radio buttons and
// coloured icons; and carets touching letters inside it.
void dropWidgetMarks(const Pixels& px, TextLine& line);

// Drops a check box drawn so close before its label that it went into the first letter's part
// (Tk's sunken box at small sizes): a closed square outline at the part's left end, about as tall
// as the letters or taller, with its tick inside. Letters are not closed squares: a bold "B"
// that looks like one has a bar right across its middle, a round "0" goes on above and below it.
void dropTouchingCheckBox(const Pixels& px, TextLine& line);

}  // namespace vm::screentext
