#pragma once
// A found line turned into the image a recognizer reads: dark text on white, scaled, framed, and
// for text drawn in two colours, redrawn smooth.
#include "screentext/ScreenPixels.h"

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QSize>

#include <vector>

namespace vm::screentext {

// Lines enlarged more than this are softened: their pixel steps would read as other letters.
constexpr double kSoftenFromScale = 1.5;

// The pixels of `area` as dark text on white: distance from `background` mapped so that the text
// colour becomes black, whatever the two colours are. Only pixels inside `keep` are taken; the
// rest is background.
QImage normalizedGrey(const Pixels& px, const QRect& area, QRgb background,
                      const std::vector<QRect>& keep);

// A found line as dark text on white (see normalizedGrey), without a drop shadow, each of its
// `reversedCells` (a letter in reverse video) turned round to the line's colours first.
QImage normalizedLine(const Pixels& px, const QRect& box, QRgb background, const std::vector<QRect>& parts,
                      const std::vector<QRect>& reversedCells = {});

QImage plainGrey(const Pixels& px, const QRect& area);

// `grey` with `margin` pixels of `fill` around it.
QImage framed(const QImage& grey, int margin, uchar fill);

// `grey` scaled by `scale` with `margin` pixels of `fill` around it.
QImage scaledWithMargin(const QImage& grey, double scale, int margin, uchar fill, double* actualScale);

// A two-colour line `grey` enlarged to `size` (about `scale` times) along its glyphs' edges:
// doubled twice by edge direction, brought down to the size, then softened a little.
QImage redrawnTwoColour(const QImage& grey, QSize size, double scale);

}  // namespace vm::screentext
