#pragma once
// Fonts the recognition tests draw their fixtures in.
#include <QFont>

namespace recognition_test {

// DejaVu Sans at `pixels` px: the proportional font every fixture of toolkit text is drawn in.
inline QFont sans(int pixels) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixels);
  return font;
}

}  // namespace recognition_test
