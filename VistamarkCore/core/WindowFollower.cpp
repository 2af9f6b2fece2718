/*
 * Reports a window's new frame through one callback, fed by a source picked once in the
 * constructor: the shared watcher, or a timer when no watch is obtained. Either way frames pass
 * through changed(), which drops repeats.
 */
#include "core/WindowFollower.h"

#include <QTimer>

#include "core/WindowDiscovery.h"
#include "platform/WindowWatcher.h"

namespace vm {

WindowFollower::WindowFollower(int64_t windowId, std::optional<QRectF> initial,
                               std::function<void(const QRectF&)> moved, QObject* parent)
    : QObject(parent), windowId_(windowId), last_(initial), moved_(std::move(moved)) {
  if (auto watcher = WindowWatcher::shared()) {
    watch_ = watcher->watch(windowId_, [this](const QRectF& frame) { changed(frame); });
  }
  if (watch_) return;
  // A window gone while it is off screen stays where it was last seen.
  pollTimer_ = new QTimer(this);
  // Integer division makes 1000 / 60 equal 16, so the timer asks for a tick every 16 ms.
  pollTimer_->setInterval(kPollIntervalMs);
  connect(pollTimer_, &QTimer::timeout, this, &WindowFollower::poll);
  pollTimer_->start();
}

WindowFollower::~WindowFollower() = default;

void WindowFollower::stop() {
  watch_.reset();
  if (pollTimer_) pollTimer_->stop();
}

void WindowFollower::changed(const QRectF& frame) {
  if (last_ == frame) return;
  // Stored before the callback runs, so a nested call with the same frame returns early.
  last_ = frame;
  if (moved_) moved_(frame);
}

void WindowFollower::poll() {
  if (auto frame = WindowDiscovery::onScreenFrame(windowId_)) changed(*frame);
}

}  // namespace vm
