#pragma once
// The base of every panel that floats over the desktop (the annotate overlay, the recording
// picker, border, dim, indicator and webcam bubble, the present canvases and palette): a
// frameless window above every normal window and outside the window manager, whose frames would
// take the clicks; an unmanaged window is on every workspace and in no taskbar or pager. Because
// the manager does not manage it, nobody hands it the keyboard either: it asks for it itself
// (takeKeyboard). Without a compositor a translucent window shows black where it leaves pixels
// transparent, so callers pass `translucent` only when one runs. Places are global points.
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QWidget>

#include "platform/DisplayProvider.h"

namespace vm {

class UnmanagedPanel : public QWidget {
  Q_OBJECT

 public:
  // `extraFlags` go beside the panel's own (a panel that never takes the keyboard or the pointer
  // adds Qt::WindowDoesNotAcceptFocus, Qt::WindowTransparentForInput).
  explicit UnmanagedPanel(bool translucent, Qt::WindowFlags extraFlags = {}, QWidget* parent = nullptr);

  // Where a rectangle in global points lies in Qt's window coordinates: global points start at
  // the primary screen's top-left corner, Qt's at the root window's.
  static QRect qtGeometryOf(const QRectF& globalFrame);

  // Without a compositor a panel cannot be translucent: it shows the screen as it was just
  // before opening. Null with a compositor, and when the capture fails (the panel is then
  // plainly dimmed).
  static QImage backdropFor(const PlatformDisplay& display);

  // Raises the window, makes it the window server's input focus and `focusWidget` (one of its
  // own widgets, or itself; null leaves Qt's focus where it is) Qt's focus widget; once the
  // window is on the screen when it is not yet.
  void takeKeyboard(QWidget* focusWidget);

  // Where a panel sits among the others. Unmanaged windows stack in the order they were mapped
  // or raised, so a panel that shades the screen (the recording's dim panels), shown or raised
  // after the panels that must stay readable over it (the recording pill, the camera bubble),
  // would cover them: each time a shading panel is shown or raised, the front panels are raised
  // over it again.
  enum class Layer { ordinary, shade, front };
  void setLayer(Layer layer) { layer_ = layer; }
  Layer layer() const { return layer_; }
  // Raises every visible front panel of this process.
  static void raiseFrontPanels();

 protected:
  bool event(QEvent* event) override;

 private:
  QPointer<QWidget> pendingFocus_;
  bool keyboardPending_ = false;
  Layer layer_ = Layer::ordinary;
};

}  // namespace vm
