#pragma once
// Fonts the recognition tests draw their fixtures in, and a line drawn in one.
#include <QFont>
#include <QImage>
#include <QPainter>

namespace recognition_test {

// DejaVu Sans at `pixels` px: the proportional font every fixture of toolkit text is drawn in.
inline QFont sans(int pixels) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixels);
  return font;
}

// "Open recent" in DejaVu Sans at 18 px, black on a white 240 x 40 picture: a line of interface
// text any engine reads.
inline QImage openRecentLine() {
  QImage image(240, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(sans(18));
  painter.setPen(Qt::black);
  painter.drawText(QPoint(8, 28), QStringLiteral("Open recent"));
  return image;
}

}  // namespace recognition_test
