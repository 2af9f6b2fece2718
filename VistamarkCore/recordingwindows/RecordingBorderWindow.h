#pragma once
// The red rounded frame around what the person records: a window (followed as it moves), a
// display or a region. The panel is shaped to the frame's ring, so it shows right without a
// compositor and every click inside goes to the recorded window.
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <optional>

#include "widgets/UnmanagedPanel.h"


namespace vm {

class WindowFollower;

class RecordingBorderWindow : public UnmanagedPanel {
  Q_OBJECT

 public:
  static constexpr double kOutset = 5;  // the panel's edge beyond the recorded area
  static constexpr double kLineWidth = 3;
  static constexpr double kCornerRadius = 8;

  // Null when the window is not on screen.
  static RecordingBorderWindow* forWindow(int64_t windowId);
  static RecordingBorderWindow* forDisplay(uint32_t displayId);
  static RecordingBorderWindow* forRegion(const QRectF& globalRect);

  // The panel's frame for a recorded area in global points.
  static QRectF frameAround(const QRectF& globalRect) {
    return globalRect.adjusted(-kOutset, -kOutset, kOutset, kOutset);
  }
  QRectF globalFrame() const { return frame_; }
  void stopAndClose();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  explicit RecordingBorderWindow(const QRectF& globalRect);
  void place(const QRectF& globalRect);

  QRectF frame_;
  WindowFollower* follower_ = nullptr;
};

}  // namespace vm
