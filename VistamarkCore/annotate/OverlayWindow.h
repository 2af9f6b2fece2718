#pragma once
// The overlay panel that covers one screen: frameless, above every normal window, outside the
// window manager (its frames would take the clicks, and an unmanaged window is on every workspace
// and in no taskbar or pager). It paints the base dimming; without a compositor a translucent
// window would show black, so it paints the screen as captured just before showing under it.
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include "platform/DisplayProvider.h"
#include "widgets/UnmanagedPanel.h"

namespace vm {

class OverlayWindow : public UnmanagedPanel {
  Q_OBJECT

 public:
  static QColor baseDimming() { return QColor(0, 0, 0, qRound(0.15 * 255)); }

  // `backdrop`: the screen's pixels, painted under the dimming; null with a compositor.
  OverlayWindow(const PlatformDisplay& display, QImage backdrop);

  // The screen's frame in global points.
  QRectF displayFrame() const { return display_.frame; }
  const PlatformDisplay& display() const { return display_; }
  bool isTranslucent() const { return backdrop_.isNull(); }
  const QImage& backdrop() const { return backdrop_; }

  // Black at alpha 0.15 normally; clear in spotlight mode, where the canvas dims by itself.
  QColor backgroundColor() const { return background_; }
  void setBackgroundColor(const QColor& colour);

  // The canvas filling the window (set once by the controller).
  QWidget* contentView() const { return contentView_; }
  void setContentView(QWidget* view);

  // Makes this window the X server's input focus and its canvas the focus widget. The window
  // manager does not manage the overlay, so nobody else would.
  void takeKeyboard();

  // Escape that no view handled: asks for the overlay to be cleared and closed.
  void cancelOperation();

 Q_SIGNALS:
  void cancelRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  PlatformDisplay display_;
  QImage backdrop_;
  QColor background_ = baseDimming();
  QWidget* contentView_ = nullptr;
};

}  // namespace vm
