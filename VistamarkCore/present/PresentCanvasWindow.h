#pragma once
// The present-and-draw window over one screen: an unmanaged panel above every normal window whose
// content, a PresentCanvasView, draws the shared marks and takes the person's mouse.
//
// Click-through makes the window transparent for input (its input region is empty) while the
// marks stay visible. A transparent window needs a compositor; without one the window shows:
//  - while drawing, the screen as captured (without this application's windows) when drawing
//    began, under the marks, because the whole screen must take the pointer;
//  - in click-through, the marks alone: the window's shape is cut to the pixels the marks cover,
//    so the live screen shows everywhere else.
#include <QImage>
#include <QRectF>

#include "widgets/UnmanagedPanel.h"
#include "platform/DisplayProvider.h"

namespace vm {

class PresentCanvasView;
class PresentDrawController;

class PresentCanvasWindow : public UnmanagedPanel {
  Q_OBJECT

 public:
  PresentCanvasWindow(const PlatformDisplay& display, PresentDrawController& controller);

  const PlatformDisplay& display() const { return display_; }
  QRectF displayFrame() const { return display_.frame; }
  PresentCanvasView* canvasView() const { return view_; }

  // Whether clicks go through to the windows below.
  void setIgnoresMouseEvents(bool ignores);
  bool ignoresMouseEvents() const { return ignoresMouse_; }
  // Drawing shows the captured backdrop without a compositor; click-through shapes the window.
  void setPassThrough(bool passThrough);
  bool isTranslucent() const { return translucent_; }
  const QImage& backdrop() const { return backdrop_; }
  // Repaints, and without a compositor in click-through re-cuts the window's shape.
  void redraw();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateShape();

  PlatformDisplay display_;
  PresentDrawController& controller_;
  PresentCanvasView* view_ = nullptr;
  bool translucent_;
  bool ignoresMouse_ = false;
  bool passThrough_ = false;
  QImage backdrop_;
};

}  // namespace vm
