#pragma once
// Darkens one screen by a quarter while the person records, leaving the recorded window or
// region clear (the window's hole follows it as it moves). Clicks pass through. Translucency
// needs a compositor: without one the workflow makes no dim panels.
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <optional>

#include "widgets/UnmanagedPanel.h"
#include "platform/DisplayProvider.h"


namespace vm {

class WindowFollower;

class RecordingDimWindow : public UnmanagedPanel {
  Q_OBJECT

 public:
  // Null when the window is not on screen.
  static RecordingDimWindow* forWindow(int64_t windowId, const PlatformDisplay& screen);
  static RecordingDimWindow* forRegion(const QRectF& globalRect, const PlatformDisplay& screen);
  static RecordingDimWindow* forOtherMonitor(const PlatformDisplay& screen);

  // The clear hole in this panel's own coordinates; none for a panel dark all over.
  std::optional<QRectF> cutout() const { return cutout_; }
  void stopAndClose();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  explicit RecordingDimWindow(const PlatformDisplay& screen);
  void updateCutout(const QRectF& globalRect);

  PlatformDisplay screen_;
  std::optional<QRectF> cutout_;
  WindowFollower* follower_ = nullptr;
};

}  // namespace vm
