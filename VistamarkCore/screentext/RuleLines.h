#pragma once
// A table's rule drawn in a fixed-pitch font's signs ("----+--------+----", psql's and pip's
// header rules): read from its cells, as the recognizer reads a long run of dashes as letters.
#include <QImage>
#include <QString>

#include <optional>

namespace vm::screentext {

// The text of `line` (a located line at its own size, dark ink on white, Grayscale8) in cells
// `pitch` pixels wide when all its ink is one flat stroke's band, drawn dash by dash or joined,
// and strokes crossing that band up and down within a cell (a "+" where a column's rule meets it):
// "-" for each cell the stroke runs through, "+" for each crossed, a space for each blank one.
// Nothing for any other line, or for one of fewer than three cells.
std::optional<QString> ruleLineText(const QImage& line, int pitch);

}  // namespace vm::screentext
