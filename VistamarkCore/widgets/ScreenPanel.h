#pragma once
// What the panels that float over the desktop share (the annotate overlay, the recording picker,
// indicator, border and dim panels): frameless, above every normal window and outside the window
// manager, whose frames would take the clicks; an unmanaged window is on every workspace and in
// no taskbar or pager. Their places are given in global points.
#include <QImage>
#include <QRect>
#include <QRectF>
#include <Qt>

#include "platform/DisplayProvider.h"

class QWidget;

namespace vm {

struct ScreenPanel {
  static Qt::WindowFlags flags() {
    return Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint | Qt::Tool;
  }
  // Where a rectangle in global points lies in Qt's window coordinates: global points start at
  // the primary screen's top-left corner, Qt's at the root window's.
  static QRect qtGeometry(const QRectF& frame);
  // Makes `window` the X server's input focus: the window manager does not manage it, so nobody
  // else would. False while it is not on the screen yet.
  static bool takeInputFocus(QWidget* window);
  // Without a compositor a panel cannot be translucent: it shows the screen as it was just
  // before opening. Null with a compositor, and when the capture fails (the panel is then
  // plainly dimmed).
  static QImage backdropFor(const PlatformDisplay& display);
};

}  // namespace vm
