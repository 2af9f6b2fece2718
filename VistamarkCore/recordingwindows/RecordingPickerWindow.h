#pragma once
// One screen's panel of the recording target picker: it darkens the screen by a quarter, draws
// the highlighted window or the region being drawn and the instructions with the camera, mic
// and cursor badges, and passes the mouse and the keys to the controller.
#include <QFont>
#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

#include "widgets/UnmanagedPanel.h"
#include "core/WindowDiscovery.h"
#include "platform/DisplayProvider.h"

namespace vm {

class RecordingPickerController;
class StorageManager;

class RecordingPickerWindow : public UnmanagedPanel {
  Q_OBJECT

 public:
  // `backdrop`: the screen's pixels, painted under the dimming; null with a compositor. The
  // badges show the camera, microphone and cursor settings of `storage`.
  RecordingPickerWindow(const PlatformDisplay& display, RecordingPickerController& controller,
                        const StorageManager& storage, QImage backdrop);

  const PlatformDisplay& display() const { return display_; }
  std::optional<WindowInfo> hoveredWindow() const { return hovered_; }
  // Makes this panel the keyboard's target.
  void takeKeyboard();

  // A text the panel draws on a backing of its own, in the panel's coordinates: the hovered
  // window's name, the region's size, the instructions and the badges.
  struct Tag {
    QString text;
    QFont font;
    QRectF textRect;
    QRectF backing;
    double radius = 0;
    QColor backingColour;
  };
  // What the panel draws now, in drawing order. The instructions and badges stand at the bottom
  // of the screen: notices come up at its top, and windows have their title bars at theirs.
  std::vector<Tag> tags() const;
  static QColor tagInk() { return Qt::white; }

  // Input in global points (the mouse handlers convert to them).
  void pointerMoved(QPointF global);
  void pointerPressed(QPointF global);
  void pointerDragged(QPointF global);
  void pointerReleased(QPointF global);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QPointF globalPoint(QPointF local) const { return local + display_.frame.topLeft(); }
  QRectF toLocal(const QRectF& global) const { return global.translated(-display_.frame.topLeft()); }
  void drawRegion(QPainter& painter, const QRectF& global, bool dashed);
  void appendHintTags(std::vector<Tag>& tags) const;

  PlatformDisplay display_;
  RecordingPickerController& controller_;
  const StorageManager& storage_;
  QImage backdrop_;
  std::optional<WindowInfo> hovered_;
  std::optional<QPointF> dragStart_;
  std::optional<QPointF> dragCurrent_;
};

}  // namespace vm
