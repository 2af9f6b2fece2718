/*
 * Finds the grid cells that differ between two frames. diffFrames() brings both to a four-byte
 * pixel layout, samples each cell at the same coordinates in both, lets sampleChanged() judge each
 * pair, and reports the cells whose share of changed samples is over the threshold.
 */
#include "recording/FrameComparison.h"

#include <algorithm>
#include <cstdlib>

namespace vm {
namespace {

// Both frames as 32-bit pixels with the colour in the same bytes. Captures already come as
// RGB32 or premultiplied ARGB32, so this is normally a shallow copy.
QImage comparable(const QImage& image) {
  switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
      return image;
    default:
      return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
}

bool sampleChanged(const uchar* a, const uchar* b) {
  // Bytes 0..2 hold blue, green and red of a 32-bit pixel; alpha (byte 3) is ignored.
  for (int channel = 0; channel < 3; ++channel) {
    if (std::abs(int(a[channel]) - int(b[channel])) > FrameComparison::kChannelThreshold) return true;
  }
  return false;
}

}  // namespace

std::vector<RegionDiff> FrameComparison::diffFrames(const QImage& previousImage,
                                                    const QImage& currentImage) {
  std::vector<RegionDiff> changed;
  if (previousImage.isNull() || currentImage.isNull()) return changed;
  const QImage previous = comparable(previousImage);
  const QImage current = comparable(currentImage);
  // A failed conversion yields a null image, which has no rows to read.
  if (previous.isNull() || current.isNull()) return changed;

  const int width = previous.width(), height = previous.height();
  // A 1920 by 1080 frame gives cells of 240 by 180 pixels, sampled at 60 by 45 points: 2700
  // samples, of which at least 55 must differ.
  const int cellWidth = width / int(kGridCols), cellHeight = height / int(kGridRows);
  if (cellWidth <= 0 || cellHeight <= 0) return changed;
  const int currentWidth = current.width(), currentHeight = current.height();

  for (int row = 0; row < kGridRows; ++row) {
    const int y0 = row * cellHeight, y1 = std::min(height, y0 + cellHeight);
    for (int col = 0; col < kGridCols; ++col) {
      const int x0 = col * cellWidth, x1 = std::min(width, x0 + cellWidth);
      int64_t counted = 0, differing = 0;
      // Rows and columns stop at the current frame's edge too, since it may be smaller; reading
      // past it would leave its buffer.
      for (int y = y0; y < y1 && y < currentHeight; y += kSampleStep) {
        const uchar* before = previous.constScanLine(y);
        const uchar* after = current.constScanLine(y);
        const int xEnd = std::min(x1, currentWidth);
        for (int x = x0; x < xEnd; x += kSampleStep) {
          ++counted;
          if (sampleChanged(before + size_t(x) * 4, after + size_t(x) * 4)) ++differing;
        }
      }
      // A cell wholly outside the current frame has no samples, and its share would be 0 / 0.
      if (counted == 0) continue;
      const double percent = double(differing) / double(counted) * 100.0;
      if (percent > kCellThresholdPercent) {
        changed.push_back({col, row, percent, QRect(x0, y0, x1 - x0, y1 - y0)});
      }
    }
  }
  return changed;
}

}  // namespace vm
