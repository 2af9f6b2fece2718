#pragma once
// The application's mark in the panel: a pushpin outline while idle, a red record symbol while the
// person records. Panels may be light or dark and the tray cannot tell us which, so both glyphs
// carry a halo of the opposite brightness and read on either.
#include <QIcon>
#include <QImage>

namespace vm {

class MenuBarGlyph {
 public:
  // Drawn at the tray's sizes from one vector drawing; created once.
  static const QIcon& pin();
  static const QIcon& recording();

  // One square rendering (tests and the icon's sizes). The pin is designed on a 96-pixel grid
  // and fills pixels 15 to 84 across and 10 to 79 down at that size.
  static QImage renderPin(int pixelSize);
  static QImage renderRecording(int pixelSize);
};

}  // namespace vm
