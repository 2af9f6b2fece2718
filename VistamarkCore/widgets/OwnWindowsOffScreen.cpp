#include "widgets/OwnWindowsOffScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPalette>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <functional>
#include <memory>

#include "core/Log.h"
#include "platform/CompositorInfo.h"
#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"
#include "widgets/UnmanagedPanel.h"

namespace vm {

namespace {

constexpr std::chrono::milliseconds kPollInterval{15};

// The pixel at the display's top-left corner as the screen shows it; invalid when unreadable.
QCoro::Task<QColor> cornerPixel(PlatformDisplay display) {
  QFuture<QColor> reading = QtConcurrent::run([display] {
    try {
      auto grabber = ScreenGrabber::shared();
      if (!grabber) return QColor();
      return grabber->captureDisplayRect(display.id, QRectF(0, 0, 1, 1), QSize(1, 1), false).pixelColor(0, 0);
    } catch (const std::exception&) {
      return QColor();
    }
  });
  co_return co_await reading;
}

// Reads the corner until `wanted` says yes; false once `bound` has passed `since`.
QCoro::Task<bool> cornerBecomes(PlatformDisplay display, std::function<bool(QColor)> wanted, QElapsedTimer since,
                                std::chrono::milliseconds bound) {
  while (since.elapsed() < bound.count()) {
    QCoro::Task<QColor> reading = cornerPixel(display);
    const QColor shown = co_await reading;
    if (shown.isValid() && wanted(shown)) co_return true;
    co_await QCoro::sleepFor(kPollInterval);
  }
  co_return false;
}

bool translucent(QWidget* window) { return window->testAttribute(Qt::WA_TranslucentBackground); }

}  // namespace

bool OwnWindowsOffScreen::eventFilter(QObject* watched, QEvent* event) {
  // A see-through window whose every paint is left out shows the cleared, transparent surface.
  if (event->type() == QEvent::Paint) return true;
  return QObject::eventFilter(watched, event);
}

QCoro::Task<bool> OwnWindowsOffScreen::take(std::chrono::milliseconds bound) {
  auto compositor = CompositorInfo::shared();
  auto provider = DisplayProvider::shared();
  const auto displays = provider ? provider->displays() : std::vector<PlatformDisplay>{};
  if (!compositor || !compositor->isCompositing() || displays.empty()) co_return false;

  QWidget* keyboard = QApplication::focusWidget() ? QApplication::focusWidget()->window() : nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window->windowType() == Qt::Popup || window->windowType() == Qt::Desktop) continue;
    if (!qobject_cast<UnmanagedPanel*>(window)) {
      seeThrough_.emplace_back(window, window->windowOpacity());
      window->setWindowOpacity(0.0);
    } else if (translucent(window)) {
      blank_.emplace_back(window);
      window->installEventFilter(this);
      for (QWidget* child : window->findChildren<QWidget*>()) {
        child->installEventFilter(this);
        // A background filled by Qt itself is drawn without a paint event.
        if (child->autoFillBackground()) {
          filled_.emplace_back(child);
          child->setAutoFillBackground(false);
        }
      }
      window->repaint();  // now: drawn and handed to the window system before what follows
    } else if (window != keyboard) {
      unmapped_.emplace_back(window);
      window->hide();
    }
  }
  if (blank_.empty() && unmapped_.empty() && seeThrough_.empty()) co_return true;

  // The compositor handles the window system's events in order: once it shows a window mapped
  // after ours changed, it has painted the screen without them; once that window is gone again,
  // the screen is the screen. The window is one pixel at the primary display's corner, in a
  // colour far from the one shown there.
  const PlatformDisplay display = displays.front();
  QElapsedTimer since;
  since.start();
  QCoro::Task<QColor> before = cornerPixel(display);
  const QColor under = co_await before;
  const QColor mark = under.isValid() ? QColor(under.red() ^ 0x80, under.green() ^ 0x80, under.blue() ^ 0x80)
                                      : QColor(0xfe, 0x01, 0xfd);
  auto sentinel = std::make_unique<UnmanagedPanel>(false, Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
  QPalette palette = sentinel->palette();
  palette.setColor(QPalette::Window, mark);
  sentinel->setPalette(palette);
  sentinel->setAutoFillBackground(true);
  sentinel->setGeometry(UnmanagedPanel::qtGeometryOf(QRectF(display.frame.topLeft(), QSizeF(1, 1))));
  sentinel->show();
  sentinel->raise();
  const auto isMark = [mark](QColor c) { return c.rgb() == mark.rgb(); };
  QCoro::Task<bool> appearing = cornerBecomes(display, isMark, since, bound);
  const bool seen = co_await appearing;
  sentinel->hide();
  bool gone = false;
  if (seen) {
    QCoro::Task<bool> leaving = cornerBecomes(display, [isMark](QColor c) { return !isMark(c); }, since, bound);
    gone = co_await leaving;
  }
  sentinel.reset();
  if (!seen || !gone) {
    Log::line(QStringLiteral("glimmerpad: the compositor did not show the screen without our windows within %1 ms")
                  .arg(bound.count()));
  }
  co_return seen && gone;
}

void OwnWindowsOffScreen::restore() {
  for (const QPointer<QWidget>& window : std::exchange(blank_, {})) {
    if (!window) continue;
    window->removeEventFilter(this);
    for (QWidget* child : window->findChildren<QWidget*>()) child->removeEventFilter(this);
    window->update();
  }
  for (const QPointer<QWidget>& child : std::exchange(filled_, {}))
    if (child) child->setAutoFillBackground(true);
  for (const QPointer<QWidget>& window : std::exchange(unmapped_, {})) {
    if (window) window->show();
  }
  UnmanagedPanel::raiseFrontPanels();
  for (const auto& [window, opacity] : std::exchange(seeThrough_, {}))
    if (window) window->setWindowOpacity(opacity);
}

}  // namespace vm
