#pragma once
// The cells of one row of text: lines on one baseline and one ground, one after the other.
#include "screentext/ScreenPixels.h"
#include "screentext/TextLine.h"

#include <QRect>

#include <vector>

namespace vm::screentext {

// Marks each line of `lines` (in reading order) that continues the row of the line before it: both
// stand on one baseline, in letters of one height, on one ground that runs on between them (a
// separator's rule may cross it), apart by no more than a stretch of that ground. The cells of a
// table's row ("Office-Guest  Saved  61%") and a row of buttons' labels are one line of text
// whichever of their words happen to stand close enough to be grouped; each cell is still read on
// its own (read together, the gap between cells would make the recognizer misjudge the spaces inside
// them). Text in another size, raised or lowered, or on another ground (a field beside its label, a
// selected cell) stays apart, but for a word on a filled box (FilledGrounds) beside words on the
// ground around it, and a lone sign within the row's rows (a diff's "+" before its code), which has
// no baseline of its own. A line on the row and ground of the one before but farther off, or of
// another size or baseline (a "4:"'s thin foot), is marked far on it (TextLine::farOnRow).
void markRowCells(const Pixels& px, std::vector<TextLine>& lines, const std::vector<QRect>& fills);

// Notes on each line of `lines` (in reading order, rows marked) the `bars` no line took that stand
// alone before it in its rows, as a "|" does (TextLine::barsBefore): after the line before when
// that one's row goes on into it, else at most three letter heights before its start. A piece of a
// grid's rule, meeting a rule across it at an end, is no "|".
void noteBarsBefore(const Pixels& px, std::vector<TextLine>& lines, const std::vector<QRect>& bars);

}  // namespace vm::screentext
