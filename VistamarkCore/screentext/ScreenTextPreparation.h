#pragma once
// Turns a screen image into what a text recognizer trained on printed pages reads well.
//
// Screen text differs from a scanned page in three ways that each cost a page recognizer
// readings: it is small (10-13 px interface fonts, where the recognizer wants lines of about
// 30-40 px), it is often light on dark (dark themes, terminals, selected rows, and a dark panel
// beside a light one in the same capture), and it is sparse (a few words inside a large empty or
// dark area, beside icons and widget borders). So the image is cut into its text lines first:
// edges that differ from their neighbours are grouped into words and the words into lines, long
// straight borders are left out, and so are the marks widgets draw against their words (carets
// and cursors, the sides of fields, frames around a button's label, check boxes, radio buttons
// and coloured icons beside a label), which a recognizer reads as letters; each line is then cut
// out on its own, its background (the colour around it) mapped to white and its text to black
// whatever their colours, and scaled so that the line is about the height the recognizer reads
// best. Positions map back to the original image.
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <vector>

namespace vm {

class ScreenTextPreparation {
 public:
  // Each step on its own can be left out, so that what each one buys can be measured.
  struct Steps {
    bool locateLines = true;        // cut the image into text lines and read each one alone
    bool normalizeContrast = true;  // background to white and text to black, per line
    bool scaleText = true;          // scale each line to the recognizer's preferred height
    bool redrawTwoColourText = true;  // also offer text drawn without antialiasing redrawn smooth
    bool checkUnsureWords = true;  // keep each line's pixels, to check unsure words against them
  };

  // One piece of the image, ready for the recognizer.
  struct Block {
    QImage image;          // what to recognize; Grayscale8 unless no step changed the pixels
    QRect source;          // the part of the original image it shows
    QPointF origin;        // original coordinates of the block image's (0, 0)
    double scale = 1;      // block image pixels per original pixel
    bool singleLine = false;  // a located text line, not a whole page
    // For an enlarged line drawn in two colours only (without antialiasing, or a bitmap font):
    // the same line enlarged another way, its pixel steps turned into slopes along the glyphs'
    // edges rather than blurred. Each way misreads some glyphs the other reads, so both are
    // read and the more confident reading is kept. Same size and mapping as `image`; null for
    // every other line.
    QImage alternative;
    // A located line at its own size, dark text on white (Grayscale8), showing `source`: what
    // unsure words are checked against (ScreenTextCorrection). Null unless contrast is
    // normalised and words are checked.
    QImage line;
    // The ink of a list bullet before a located line, in the original image (null when there is
    // none): left out of the pixels, its "•" starts the line's reading.
    QRect bullet;
    // The box-drawing signs of a tree's branch before a located line ("├── "), read from the
    // pixels and left out of them, and their box in the original image; empty when there are none.
    QString branch;
    QRect branchBox;
    // Whether the located line continues the row of the block before it (the next cell of a
    // table's row): its reading joins that block's last line, one space between.
    bool continuesRow = false;
    bool joinsRowTight = false;  // continuing its row with no space between (TextLine::joinsRowTight)
    bool farOnRow = false;       // continuing its row where both read in one grid of cells (TextLine::farOnRow)
    std::vector<QRect> barsBefore;  // "|" where read in the middle of cells of its grid (TextLine::barsBefore)

    // A box in the block image's pixels, in the original image's pixels.
    QRectF toSource(const QRectF& box) const;
  };

  ScreenTextPreparation() = default;
  explicit ScreenTextPreparation(Steps steps) : steps_(steps) {}

  // The blocks to recognize, in reading order (top to bottom, left to right within a row).
  // Nothing for an image without text-like edges. Any image format; transparency reads as white.
  std::vector<Block> prepare(const QImage& image) const;

  // A located line's block prepared again from its pixels (`block.line`) changed to `line`, dark
  // text on white, showing the same source (a column or two wider where glyphs were moved apart).
  Block reprepared(const Block& block, const QImage& line) const;

  // The text lines of `image` (RGB32), in original pixels, in reading order.
  static std::vector<QRect> locateLines(const QImage& image);

  // The scale that brings a line `lineHeight` pixels high (ascenders to descenders) to the
  // height the recognizer reads best; never enlarges more than 4 times nor shrinks below 0.6.
  static double scaleFor(int lineHeight);

  // Whether a prepared line (dark on white, Grayscale8) has only text and background pixels, none
  // between: text drawn without antialiasing.
  static bool isTwoColour(const QImage& grey);

  // The line height (in pixels) that scaling aims at.
  static constexpr int kPreferredLineHeight = 32;

 private:
  // Fills `block` (its source set) from the pixels `grey` of a line `lineHeight` pixels high,
  // whose background is `fill`.
  void prepareLine(Block& block, const QImage& grey, uchar fill, int lineHeight) const;

  Steps steps_;
};

}  // namespace vm
