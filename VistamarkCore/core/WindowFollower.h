#pragma once
// Follows one window of another application for the panels drawn around or on it (the recording
// border, the dim panels' hole, the camera bubble): the window server's notifications say when it
// moved; where a window cannot be watched, its frame is read again 60 times a second instead.
// Main thread only.
#include <QObject>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace vm {

class WindowWatch;

class WindowFollower : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPollIntervalMs = 1000 / 60;

  // `moved` gets the window's frame (global points) each time it differs from the last one
  // known, `initial` at first. Following stops with the follower (or its parent).
  WindowFollower(int64_t windowId, std::optional<QRectF> initial, std::function<void(const QRectF&)> moved,
                 QObject* parent);
  ~WindowFollower() override;

  // Whether notifications drive it (false: it polls).
  bool isWatching() const { return watch_ != nullptr; }
  void stop();

 private:
  void changed(const QRectF& frame);
  void poll();

  int64_t windowId_;
  std::optional<QRectF> last_;
  std::function<void(const QRectF&)> moved_;
  std::unique_ptr<WindowWatch> watch_;
  QTimer* pollTimer_ = nullptr;
};

}  // namespace vm
