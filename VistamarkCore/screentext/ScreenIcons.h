#pragma once
// Pictures beside words that a recognizer would read as letters: icons toolkits draw before a
// label, and window chrome (title bar buttons, a window's icon, grips).
#include "screentext/ScreenPixels.h"
#include "screentext/TextLine.h"

#include <QRect>

#include <vector>

namespace vm::screentext {

// `parts` without the icons toolkits draw just before a label (a dialog button's check or cross, a
// menu entry's picture). Such an icon is a shaded, tinted picture, often taller than the letters:
// grouped with them it makes the line too tall (so a button's sides join it), the recognizer reads
// it as a letter and the capital beside it as lower case. It is a part not much wider than tall,
// taller than the letters right after it, much of its ink tinted and little of it of the letters'
// colour (a letter's core is of its text's colour, grey text is not tinted).
std::vector<QRect> withoutLabelIcons(const Pixels& px, std::vector<QRect> parts);

// Whether `line` is window chrome rather than words: each of its parts is a square frame with a
// mark inside (a title bar's close, maximise and minimise buttons) or such a mark, or it is one
// square, solid or outlined (a window's icon), or one empty box with square corners (a hollow
// cursor, a resize grip). Read, they come out as stray letters ("O", "PME", "0").
bool isWindowChrome(const Pixels& px, const TextLine& line);

// `lines` without window chrome (isWindowChrome) and the marks left out of them (lines left
// without parts), nor the other buttons of a title bar beside a window button found so (`found`
// holds each line's box as grouped).
std::vector<TextLine> withoutWindowButtons(const Pixels& px, std::vector<TextLine> lines, const std::vector<QRect>& found);

}  // namespace vm::screentext
