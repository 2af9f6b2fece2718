#include "recording/KeyframeRenderer.h"

#include <QPainter>

#include <algorithm>

#include "core/MarkupFonts.h"
#include "core/SystemColors.h"
#include "recording/DecimalText.h"
#include "recording/FrameComparison.h"

namespace vm {
namespace {

constexpr double kLabelTextSize = 11;

QString percentLabel(double percent) {
  return QLatin1Char(' ') + decimalText(percent, 0) + QStringLiteral("% ");
}

}  // namespace

QImage KeyframeRenderer::render(const QImage& frame, const std::vector<RegionDiff>& changedCells) {
  // Screen frames are opaque: drawing on RGB32 spares the PNG encoder an alpha pass.
  QImage image = frame.convertToFormat(frame.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
  if (image.isNull()) return image;
  image.setDevicePixelRatio(1.0);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Cells here are fractional (an eighth and a sixth of the frame), so the outline sits on the
  // cell as the viewer sees it even where the comparison's whole-pixel cells fall short of it.
  const double cellWidth = image.width() * (1.0 / double(FrameComparison::kGridCols));
  const double cellHeight = image.height() / double(FrameComparison::kGridRows);
  const QColor red = SystemColors::red().toQColor();
  const QFont font = MarkupFonts::font(kLabelTextSize, QFont::Bold);
  const QFontMetricsF metrics(font);

  for (const RegionDiff& cell : changedCells) {
    // Top-left origin: row 0 is the top band.
    const QRectF rect(cellWidth * double(cell.col), cellHeight * double(cell.row), cellWidth, cellHeight);
    const double intensity = std::min(cell.diffPercent / 100.0, 1.0);
    QColor outline = red;
    outline.setAlphaF(float(intensity * 0.5 + 0.4));
    painter.setPen(QPen(outline, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(1, 1, -1, -1));

    const QString label = percentLabel(cell.diffPercent);
    const QSizeF labelSize(metrics.horizontalAdvance(label), metrics.height());
    const QRectF labelRect(rect.topLeft() + QPointF(2, 2), labelSize);
    QColor background = red;
    background.setAlphaF(0.75f);
    painter.fillRect(labelRect, background);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter, label);
  }
  painter.end();
  return image;
}

}  // namespace vm
