#pragma once
// The webcam bubble: a round, frameless panel above the other windows on every workspace that
// shows the live camera picture while the person picks a target and while the recording runs.
// Before the recording it sits in a corner of the main screen, can be dragged by its body and
// resized from its right-click menu; for the recording it is pinned inside the target and, for a
// window, follows that window. The X shape extension cuts the panel to its circle, so it is
// round with or without a compositor. Main thread only; places are global points.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "widgets/UnmanagedPanel.h"

class QTimer;
class QVariantAnimation;

namespace vm {

class StorageManager;
class WindowFollower;

class CameraBubbleWindow : public UnmanagedPanel {
  Q_OBJECT

 public:
  enum class BubblePosition { bottomRight, bottomLeft, topRight, topLeft };
  static QString positionText(BubblePosition position);
  // None for a text that names no corner.
  static std::optional<BubblePosition> positionFrom(const QString& text);
  static const std::vector<BubblePosition>& allPositions();

  static constexpr double kMinDiameter = 60;
  static constexpr double kMaxDiameter = 240;
  static constexpr double kScreenMargin = 20;  // from the main screen's edges at creation
  static constexpr double kSnapMargin = 12;    // inside the target when snapped
  static constexpr double kBorderWidth = 3;
  static constexpr int kResizeAnimationMs = 150;
  static constexpr int kPreviewIntervalMs = 33;

  // `latestFrame` gives the camera's most recent picture (null while there is none); `storage`
  // holds the border colour and keeps the size the person picks.
  CameraBubbleWindow(StorageManager& storage, double diameter, BubblePosition position,
                     std::function<QImage()> latestFrame);
  ~CameraBubbleWindow() override;

  double currentDiameter() const { return currentDiameter_; }
  QRectF globalFrame() const { return frame_; }
  bool isLocked() const { return isLocked_; }
  std::optional<int64_t> trackedWindowId() const { return trackedWindowId_; }
  // Whether it follows its window through the window server's notifications (not by polling).
  bool isWatchingWindow() const;

  // The square of side `diameter` in a corner of `visibleFrame`, 20 points from both edges.
  static QRectF initialFrame(const QRectF& visibleFrame, double diameter, BubblePosition position);
  // The main screen's area that panels and docks leave free, in global points.
  static QRectF mainVisibleFrame();

  // Whether the bubble's centre lies inside `rect` (right and bottom edges outside).
  bool isWithinGlobalRect(const QRectF& rect) const;
  // Moves the bubble at once into `corner` of `rect`, 12 points inside it.
  void snapToCorner(BubblePosition corner, const QRectF& rect);
  // Pins the bubble (no dragging, no size menu); with a window id it follows that window.
  void lock(std::optional<int64_t> trackingWindowId);
  void unlock();

  // The bubble in pixels of a frame of `frameSize` captured from `rect`: its square's top-left
  // corner, and its diameter for a frame `frameWidth` wide captured from `width` points.
  QPointF positionInFrame(const QRectF& rect, const QSizeF& frameSize) const;
  double diameterInPixels(double width, double frameWidth) const;

  struct SizeMenuItem {
    QString title;
    int size = 0;  // points; 0 for the current-size item, which does nothing
    bool checked = false;
  };
  // The right-click menu's items for the current diameter (a separator precedes an item of size 0).
  std::vector<SizeMenuItem> sizeMenuItems() const;
  void sizeMenuAction(int size);
  // Grows or shrinks around its centre (animated) and remembers the size for the next bubble.
  void resizeTo(double diameter);

  // Brings the bubble to the front without taking the keyboard.
  void showBubble();
  // Ends following and the live picture and takes the bubble off the screen for good.
  void stopAndClose();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void place(const QRectF& frame);
  // Ends a running resize animation at the final size.
  void settleResize();
  void updateTrackedPosition(const QRectF& windowFrame);
  void showSizeMenu(const QPoint& globalPos);
  void refreshPreview();

  StorageManager& storage_;
  std::function<QImage()> latestFrame_;
  QImage shownFrame_;
  double currentDiameter_;
  std::optional<QColor> borderColor_;
  bool isLocked_ = false;
  bool closed_ = false;
  std::optional<int64_t> trackedWindowId_;
  QPointF offsetFromWindow_;  // bubble's left and bottom minus the window's left and bottom
  WindowFollower* follower_ = nullptr;
  QRectF frame_;
  QTimer* previewTimer_ = nullptr;
  QPointer<QVariantAnimation> resizeAnimation_;  // deletes itself when it ends
  std::optional<QPointF> dragOffset_;  // pointer minus the bubble's origin while dragging
};

}  // namespace vm
