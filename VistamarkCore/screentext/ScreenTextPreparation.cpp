/*
 * Cuts a capture into pixel blocks for the recognizer, each carrying the scale and origin that
 * lead a box found in it back to the capture. The chosen steps decide whether prepare yields the
 * whole picture as one block or finds the text lines and passes each through prepareLine, which
 * scales and frames it and may add a second rendering. Pixels of a line changed later go through
 * the same prepareLine by way of reprepared, so their boxes map back by the same rule.
 */
#include "screentext/ScreenTextPreparation.h"

#include "screentext/LineBackground.h"
#include "screentext/LineImage.h"
#include "screentext/ScreenPixels.h"
#include "screentext/TextLineFinder.h"

#include <algorithm>
#include <vector>

namespace vm {

using namespace screentext;

namespace {

// White margin around a line after scaling: the recognizer reads glyphs that touch the border
// of its image badly.
constexpr int kLineMargin = 10;

// A line whose text pixels lie this rarely between text and background colour is drawn in two
// colours (antialiased text has a third of its text pixels or more between the two).
constexpr double kTwoColourMixedShare = 0.08;

}  // namespace

// Undoes scale and margin: at scale 2.5 a source starting at x = 100 has its origin at 100 - 10 /
// 2.5 = 96, so a box at x = 10 comes back as 96 + 4 = 100.
QRectF ScreenTextPreparation::Block::toSource(const QRectF& box) const {
  return QRectF(origin.x() + box.x() / scale, origin.y() + box.y() / scale, box.width() / scale,
                box.height() / scale);
}

double ScreenTextPreparation::scaleFor(int lineHeight) {
  if (lineHeight <= 0) return 1;
  // A 16 px line gets 2.0; a 5 px line stops at 4.0 instead of 6.4, and a 64 px line at 0.6
  // instead of 0.5.
  return std::clamp(double(kPreferredLineHeight) / lineHeight, 0.6, 4.0);
}

bool ScreenTextPreparation::isTwoColour(const QImage& grey) {
  int text = 0, mixed = 0;
  for (int y = 0; y < grey.height(); ++y) {
    const GreyRow row = greyRow(grey, y);
    for (int x = 0; x < grey.width(); ++x) {
      // Greys from 192 up count as background and 65 to 191 as mixed, so 200 text pixels allow 16
      // mixed ones.
      if (row[x] >= 192) continue;
      ++text;
      if (row[x] > 64) ++mixed;
    }
  }
  return text > 0 && mixed <= kTwoColourMixedShare * text;
}

std::vector<QRect> ScreenTextPreparation::locateLines(const QImage& image) {
  const QImage rgb = opaqueRgb(image);
  std::vector<QRect> boxes;
  for (const TextLine& line : findLines(Pixels(rgb))) boxes.push_back(line.box);
  return boxes;
}

std::vector<ScreenTextPreparation::Block> ScreenTextPreparation::prepare(const QImage& image) const {
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  const QImage rgb = opaqueRgb(image);
  const Pixels px(rgb);
  const QRect whole = rgb.rect();
  std::vector<Block> blocks;

  if (!steps_.locateLines) {
    Block block;
    block.source = whole;
    if (!steps_.normalizeContrast && !steps_.scaleText) {
      // Nothing to change: the image as it is.
      block.image = rgb.convertToFormat(QImage::Format_RGB888);
      blocks.push_back(std::move(block));
      return blocks;
    }
    double scale = 1;
    if (steps_.scaleText) {
      std::vector<int> heights;
      for (const TextLine& line : findLines(px)) heights.push_back(line.box.height());
      if (!heights.empty()) {
        // Takes the upper median, 30 for heights 10, 12, 30 and 40, so one very tall or low line
        // does not set the scale of the whole picture.
        std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
        scale = scaleFor(heights[heights.size() / 2]);
      }
    }
    QImage grey;
    if (steps_.normalizeContrast) {
      std::vector<QRgb> sample;
      for (int y = 0; y < px.height(); y += 2) {
        for (int x = 0; x < px.width(); x += 2) sample.push_back(px.at(x, y));
      }
      grey = normalizedGrey(px, whole, commonColour(sample), {whole});
    } else {
      grey = plainGrey(px, whole);
    }
    // Without a margin the origin stays (0, 0), and toSource only has to divide by the scale.
    block.image = scaledWithMargin(grey, scale, 0, 255, &block.scale);
    blocks.push_back(std::move(block));
    return blocks;
  }

  for (const TextLine& line : findLines(px)) {
    Block block;
    block.singleLine = true;
    block.bullet = line.bullet;
    block.branch = line.branch;
    block.branchBox = line.branchBox;
    block.continuesRow = line.continuesRow;
    block.joinsRowTight = line.joinsRowTight;
    block.farOnRow = line.farOnRow;
    block.barsBefore = line.barsBefore;
    const QRgb background = backgroundOf(px, line.box);
    QImage grey;
    if (steps_.normalizeContrast) {
      block.source = line.box;
      grey = normalizedLine(px, block.source, background, line.parts, line.reversedCells);
    } else {
      // A quarter of the height, so 5 px around a 20 px line but 2 px around a 6 px one, clipped
      // at the image's edges.
      const int margin = std::max(2, line.box.height() / 4);
      block.source = line.box.adjusted(-margin, -margin, margin, margin) & whole;
      grey = plainGrey(px, block.source);
    }
    const uchar fill = steps_.normalizeContrast ? 255 : uchar(qGray(background));
    // Underscores drawn apart below the letters stay out of the recognizer's picture (they move
    // where it finds the baseline) but in the line its reading is checked against, whose cells
    // show them.
    const int letters = line.box.height() - line.belowLetters();
    // The scale follows the letters alone: 20 rows with 4 below the letters scale by 32 / 16 = 2,
    // not 1.6. prepareLine stores the cut pixels in block.line, so the full ones replace them
    // afterwards, unless checking is off and it is null.
    if (steps_.normalizeContrast && letters < line.box.height()) {
      prepareLine(block, grey.copy(0, 0, grey.width(), letters), fill, letters);
      if (!block.line.isNull()) block.line = grey;
    } else {
      prepareLine(block, grey, fill, letters);
    }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

void ScreenTextPreparation::prepareLine(Block& block, const QImage& grey, uchar fill, int lineHeight) const {
  const double scale = steps_.scaleText ? scaleFor(lineHeight) : 1.0;
  // Has to come first: the redrawn alternative and the origin below both use the block.scale set
  // here.
  block.image = scaledWithMargin(grey, scale, kLineMargin, fill, &block.scale);
  if (steps_.normalizeContrast && steps_.checkUnsureWords) block.line = grey;
  block.alternative = QImage();
  if (steps_.redrawTwoColourText && steps_.normalizeContrast && scale > kSoftenFromScale &&
      isTwoColour(grey)) {
    // The margins are taken off because framed adds them again, which keeps both pictures the same
    // size.
    const QSize size = block.image.size() - QSize(2 * kLineMargin, 2 * kLineMargin);
    block.alternative = framed(redrawnTwoColour(grey, size, block.scale), kLineMargin, fill);
  }
  block.origin = QPointF(block.source.left() - kLineMargin / block.scale,
                         block.source.top() - kLineMargin / block.scale);
}

// Only the source is carried over; bullet, branch and row flags keep their defaults, so a caller
// needing them takes them from the old block.
ScreenTextPreparation::Block ScreenTextPreparation::reprepared(const Block& block, const QImage& line) const {
  Block changed;
  changed.singleLine = true;
  changed.source = block.source;
  prepareLine(changed, line.convertToFormat(QImage::Format_Grayscale8), 255, block.source.height());
  return changed;
}

}  // namespace vm
