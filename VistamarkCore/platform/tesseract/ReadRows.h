#pragma once
// A picture's recognized lines put together from what each prepared block read: the signs its
// pixels showed before its words, and the cells of a row joined into one line.
#include "platform/TextRecognitionEngine.h"
#include "screentext/ScreenCells.h"
#include "screentext/ScreenTextPreparation.h"

#include <QRectF>
#include <QSize>

#include <vector>

namespace vm {

// A box in an image's pixels (from the top-left) as a recognized line's box: from the bottom-left,
// y up, in parts of the image's size.
QRectF lineBoxOf(const QRectF& pixels, QSize image);

// The lines of a picture of size `original` in reading order, from `read`, what each of `blocks`
// read, and `cells`, the cells of each block read as one fixed-pitch line (null for the others).
// A block's first line starts with the list bullet or drawn branch found in its pixels, and with
// the "|" signs standing alone before it that stand in the middle of cells of its grid. A block
// continuing a row joins that row's line, as does one far on the row when it and the block before
// read as cells of one grid.
std::vector<RecognizedLine> rowsOfReadings(std::vector<std::vector<RecognizedLine>> read,
                                           const std::vector<const screentext::CellLine*>& cells,
                                           const std::vector<ScreenTextPreparation::Block>& blocks, QSize original);

}  // namespace vm
