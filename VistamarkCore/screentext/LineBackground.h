#pragma once
// What lies behind a line: its background colour, the share and colour of its ink, and a drop
// shadow that would thicken its letters.
#include "screentext/ScreenPixels.h"

#include <QRect>
#include <QRgb>

#include <cstdint>
#include <optional>
#include <vector>

namespace vm::screentext {

// The most common colour of `pixels`; white when there are none.
QRgb commonColour(const std::vector<QRgb>& pixels);

// The pixels of the ring a pixel wide around `box` that lie on the picture, row by row: what a
// shape stands on.
std::vector<QRgb> pixelsAround(const Pixels& px, const QRect& box);

// The background of a line: its most common colour (text covers well under half of a line's box),
// or the middle shade of a gradient behind it.
QRgb backgroundOf(const Pixels& px, const QRect& box);

// Share of the pixels of `box` that stand out from `background`.
double inkCover(const Pixels& px, const QRect& box, QRgb background);

// Which pixels of `box` are a drop shadow: ink on the other side of the background from the text
// (darker behind light text, or a light emboss below dark text), lying one pixel down and right
// of text (or right below it: then most of it is down and right of text as well), which is how
// window managers and themes shadow their titles. Read with the letters, the shadow thickens them
// into other letters. Empty when the line has no such shadow.
std::vector<uint8_t> dropShadow(const Pixels& px, const QRect& box, QRgb background);

// The colour of the strongest ink of `parts` (the pixels furthest from `background`): the text's
// colour, without its antialiased edges.
QRgb inkColour(const Pixels& px, const std::vector<QRect>& parts, QRgb background);

// The ground the column at `x` shows over the rows of `box`: its one colour when nearly all of
// it shows that colour; none where ink, an antialiased edge or a gradient crosses it.
std::optional<QRgb> columnGround(const Pixels& px, int x, const QRect& box);

}  // namespace vm::screentext
