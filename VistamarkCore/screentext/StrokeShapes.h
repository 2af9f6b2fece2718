#pragma once
// Shapes of one glyph's strokes in a line's pixels that tell a fixed-pitch cell's sign whatever it
// was read as: signs the recognizer, trained on print, rarely sees alone in a cell.
#include <QImage>
#include <QRect>

#include <vector>

namespace vm::screentext {

// Whether the glyph in `box` is a caret: a peak high in the cell whose two legs part as they go
// down, no lower than the middle of the x-height (an asterisk has a stem through its middle, an
// "A" stands on the baseline). `line` is Grayscale8, dark ink on white.
bool caretShaped(const QImage& line, const QRect& box, int xHeightTop, int baseline);

// Whether the glyph in `box` is a peak whose two legs part as they go down, wherever it stands:
// a caret on a line of carets alone (a traceback's "^^^^"), which has no letters to stand high
// beside. An "A" has its bar across the legs.
bool peakShaped(const QImage& line, const QRect& box);

// Whether the glyph in `box` is a capital I: an upright stem on the baseline with a bar across its
// top and another across its foot, each reaching out as far on both sides (a "1" has its flag on
// the left alone, an "l" its arm).
bool serifedCapitalI(const QImage& line, const QRect& box, int baseline);

// Whether the glyph in `box` is a tilde drawn so flat that its ink is a bar a row or two high: its
// faint edges rise above the bar's left half alone and fall below its right half alone, the wave a
// hyphen does not make (an antialiased hyphen's faint rows lie along all of it), over ground down
// to the baseline.
bool flatTildeShaped(const QImage& line, const QRect& box, int baseline);

// Whether the glyph in `box` is two ticks a column wide each, side by side and touching: two
// columns dark on every row but one, faint edges beside them (a double quote of an antialiased
// font at 10 px; a bitmap font's single tick two pixels wide has no faint edge).
bool touchingTicks(const QImage& line, const QRect& box);

// The holes of the glyph in `box`: the boxes of its pieces of ground (pixels of `wall` or lighter)
// that its ink encloses, reached from none of the box's edges.
std::vector<QRect> groundHoles(const QImage& line, const QRect& box, int wall);

// Whether holes of a ring read as an "@" are a slashed zero's: two, one higher than the other, each
// reaching the ring's middle row (an at sign's are one inside the other, or one alone where its
// ring opens; an 8's stand one above the other).
bool slashedZeroHoles(const std::vector<QRect>& holes);

}  // namespace vm::screentext
