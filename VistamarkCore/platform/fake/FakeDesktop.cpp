/*
 * Keeps displays, windows and applications in vectors behind one mutex and answers four platform
 * interfaces from them, so a window raised through the workspace is also on top in the next
 * display capture. The window vector runs from front to back: listings follow that order, drawing
 * goes through it in reverse. The capture calls first pass beforeCapture(), which logs them,
 * applies the waits a test asked for and may throw; only then do they draw, from the scene as it
 * stands after those waits.
 */
#include "platform/fake/FakeDesktop.h"

#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>

#include "platform/PlatformError.h"

namespace vm {

// One object takes all four roles, so code that reaches the desktop through different interfaces
// sees the same scene.
std::shared_ptr<FakeDesktop> FakeDesktop::install() {
  auto desktop = std::make_shared<FakeDesktop>();
  DisplayProvider::setShared(desktop);
  WindowServer::setShared(desktop);
  Workspace::setShared(desktop);
  ScreenGrabber::setShared(desktop);
  return desktop;
}

void FakeDesktop::addDisplay(uint32_t id, const QRectF& frame, double scale, const QString& name) {
  std::lock_guard lock(mutex_);
  PlatformDisplay d;
  d.id = id;
  d.frame = frame;
  d.scaleFactor = scale;
  // Halves round away from zero: 1366x768 points at scale 1.25 is 1707.5x960, kept as 1708x960.
  d.pixelSize = QSize(int(std::lround(frame.width() * scale)), int(std::lround(frame.height() * scale)));
  d.name = name.isEmpty() ? QStringLiteral("FAKE-%1").arg(id) : name;
  displays_.push_back(d);
}

void FakeDesktop::clearDisplays() {
  std::lock_guard lock(mutex_);
  displays_.clear();
}

// The reference points into the vector, so use it before the next call that adds, removes or
// raises a window; any of these may move the elements.
FakeWindow& FakeDesktop::addWindow(const FakeWindow& window, bool atFront) {
  std::lock_guard lock(mutex_);
  if (atFront) {
    windows_.insert(windows_.begin(), window);
    return windows_.front();
  }
  windows_.push_back(window);
  return windows_.back();
}

void FakeDesktop::removeWindow(uint32_t id) {
  std::lock_guard lock(mutex_);
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                [&](const FakeWindow& w) { return w.id == id; }),
                 windows_.end());
}

// The pointer has the same short life as the reference from addWindow(). Off-screen windows are
// found too.
FakeWindow* FakeDesktop::window(uint32_t id) {
  std::lock_guard lock(mutex_);
  for (auto& w : windows_)
    if (w.id == id) return &w;
  return nullptr;
}

FakeWindow& FakeDesktop::addApplicationWindow(int32_t pid, const QString& name, uint32_t windowId,
                                              const QString& title, const QRectF& bounds,
                                              const QImage& content) {
  // This adds an application entry on each call, without looking for the pid. For a second window
  // of the same application use addWindow(), or the application is listed twice.
  addApplication({pid, name, true, {}});
  FakeWindow window;
  window.id = windowId;
  window.pid = pid;
  window.ownerName = name;
  window.title = title;
  window.bounds = bounds;
  window.content = content;
  return addWindow(window);
}

void FakeDesktop::addApplication(const FakeApplication& app) {
  std::lock_guard lock(mutex_);
  apps_.push_back(app);
}

QStringList FakeDesktop::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void FakeDesktop::clearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

void FakeDesktop::record(const QString& line) {
  std::lock_guard lock(mutex_);
  log_.append(line);
}

// Takes no lock itself: the caller must hold the mutex, and keep it while it uses the pointer into
// `displays_`.
const PlatformDisplay* FakeDesktop::findDisplay(uint32_t id) const {
  for (const auto& d : displays_)
    if (d.id == id) return &d;
  return nullptr;
}

std::vector<PlatformDisplay> FakeDesktop::displays() const {
  std::lock_guard lock(mutex_);
  return displays_;
}

std::vector<WindowServerEntry> FakeDesktop::onScreenWindows() const {
  std::lock_guard lock(mutex_);
  std::vector<WindowServerEntry> out;
  for (const auto& w : windows_) {
    if (!w.onScreen) continue;
    out.push_back({w.id, w.pid, w.ownerName, w.title, w.bounds, w.layer});
  }
  return out;
}

std::optional<QRectF> FakeDesktop::windowBounds(uint32_t windowId) const {
  std::lock_guard lock(mutex_);
  for (const auto& w : windows_)
    if (w.id == windowId && w.onScreen) return w.bounds;
  return std::nullopt;
}

std::vector<RunningApplication> FakeDesktop::runningApplications() const {
  std::lock_guard lock(mutex_);
  std::vector<RunningApplication> out;
  for (const auto& a : apps_) {
    QString id = a.appId;
    // Without an explicit id the name in lower case serves: "Text Editor" gives "text editor".
    // With neither, the id stays empty.
    if (id.isEmpty() && a.name) id = a.name->toLower();
    out.push_back({a.pid, a.name, a.regular, id});
  }
  return out;
}

std::vector<AppWindow> FakeDesktop::windows(int32_t pid) const {
  std::lock_guard lock(mutex_);
  std::vector<AppWindow> out;
  for (const auto& w : windows_) {
    // `onScreen` isn't tested here, so a hidden window is still listed, though onScreenWindows()
    // leaves it out.
    if (w.pid != pid || !w.listedInWorkspace) continue;
    AppWindow a;
    a.windowId = w.id;
    a.role = w.role;
    a.subrole = w.subrole;
    a.title = w.title;
    a.position = w.bounds.topLeft();
    a.size = w.bounds.size();
    out.push_back(a);
  }
  return out;
}

// Only logs the request: the front-most pid and the window order stay as they were, and an unknown
// pid gets true as well.
bool FakeDesktop::activate(int32_t pid) {
  record(QStringLiteral("activate %1").arg(pid));
  return true;
}

bool FakeDesktop::setFrontmost(int32_t pid) {
  record(QStringLiteral("frontmost %1").arg(pid));
  std::lock_guard lock(mutex_);
  frontmost_ = pid;
  return true;
}

bool FakeDesktop::raise(const AppWindow& window) {
  // Logged before the search, so a raise of an unknown window shows in the log even though it
  // returns false.
  record(QStringLiteral("raise %1").arg(window.windowId));
  std::lock_guard lock(mutex_);
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [&](const FakeWindow& w) { return w.id == window.windowId; });
  if (it == windows_.end()) return false;
  // Copied first because erase() destroys the element. Raising 3 in the order 1, 2, 3 gives 3, 1,
  // 2.
  FakeWindow moved = *it;
  windows_.erase(it);
  windows_.insert(windows_.begin(), moved);
  return true;
}

std::optional<int32_t> FakeDesktop::frontmostPid() const {
  std::lock_guard lock(mutex_);
  return frontmost_;
}

// Call this without holding the mutex: the wait below gives up one level of the recursive lock, so
// an outer hold would keep other captures from getting in. The line is recorded first, so captures
// that fail are logged too.
void FakeDesktop::beforeCapture(const QString& what) {
  record(what);
  int delay;
  std::optional<QString> failure;
  {
    std::unique_lock lock(mutex_);
    ++underWay_;
    mostAtOnce_ = std::max(mostAtOnce_, underWay_);
    // With a count of 3, the first two captures wait and the third wakes them. `gathered_` isn't
    // lowered afterwards, so later captures pass without waiting until gatherCaptures() resets it.
    if (gatherCount_ > 0) {
      ++gathered_;
      gathering_.notify_all();
      gathering_.wait_for(lock, gatherBound_, [this] { return gathered_ >= gatherCount_; });
    }
    // Copied under the lock, after the gathering: a failure set while this capture waited for
    // others still hits it, one set during the sleep below doesn't.
    delay = captureDelayMs_;
    failure = captureFailure_;
  }
  // Slept without the lock, so that other captures can begin meanwhile and be counted as under
  // way.
  if (delay > 0) QThread::msleep(delay);
  {
    // Counted down before the throw, so a failing capture doesn't stay in the count. Drawing comes
    // later and isn't part of it.
    std::lock_guard lock(mutex_);
    --underWay_;
  }
  if (failure) throw PlatformError(*failure);
}

QImage FakeDesktop::renderDisplay(uint32_t displayId, bool excludePid, int32_t pid) const {
  std::lock_guard lock(mutex_);
  const PlatformDisplay* d = findDisplay(displayId);
  if (!d) throw PlatformError(QStringLiteral("no such display %1").arg(displayId));
  QImage image(d->pixelSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(background_);
  QPainter p(&image);
  // Points are first moved to the display's origin, then scaled: on a display at x = 1920 with
  // scale 2, a window at x = 2020 starts at pixel 200.
  p.scale(d->scaleFactor, d->scaleFactor);
  p.translate(-d->frame.topLeft());
  // From back to front, so that nearer windows paint over farther ones.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if (!it->onScreen || (excludePid && it->pid == pid)) continue;
    if (it->content.isNull())
      p.fillRect(it->bounds, it->fill);
    else
      p.drawImage(it->bounds, it->content);
  }
  return image;
}

// The cursor flag only reaches the log; no pointer is drawn. Another output size stretches the
// picture without keeping its proportions.
QImage FakeDesktop::captureDisplay(uint32_t displayId, QSize outputPixels, bool showsCursor) {
  beforeCapture(QStringLiteral("capture display %1 %2x%3 cursor=%4")
                    .arg(displayId)
                    .arg(outputPixels.width())
                    .arg(outputPixels.height())
                    .arg(showsCursor));
  QImage full = renderDisplay(displayId);
  if (full.size() == outputPixels) return full;
  return full.scaled(outputPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage FakeDesktop::captureDisplayRect(uint32_t displayId, const QRectF& source, QSize outputPixels,
                                       bool showsCursor) {
  beforeCapture(QStringLiteral("capture rect %1 %2,%3 %4x%5 -> %6x%7 cursor=%8")
                    .arg(displayId)
                    .arg(source.x())
                    .arg(source.y())
                    .arg(source.width())
                    .arg(source.height())
                    .arg(outputPixels.width())
                    .arg(outputPixels.height())
                    .arg(showsCursor));
  std::vector<PlatformDisplay> all;
  QRectF global;
  {
    std::lock_guard lock(mutex_);
    const PlatformDisplay* chosen = findDisplay(displayId);
    if (!chosen) throw PlatformError(QStringLiteral("no such display %1").arg(displayId));
    all = displays_;
    // `source` is relative to the chosen display; global points let it reach over onto neighbours.
    // The lock ends here, and renderDisplay() takes it again for each display.
    global = source.translated(chosen->frame.topLeft());
  }
  // Each part from the display it lies on, as on a real desktop; beyond every display, black.
  QImage out(outputPixels, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::black);
  // An empty source would mean a division by zero in the scale below.
  if (global.isEmpty() || out.isNull()) return out;
  QPainter p(&out);
  p.scale(outputPixels.width() / global.width(), outputPixels.height() / global.height());
  p.translate(-global.topLeft());
  for (const PlatformDisplay& d : all) {
    const QRectF part = global.intersected(d.frame);
    if (part.isEmpty()) continue;
    const QImage full = renderDisplay(d.id);
    // The part in the display's own pixels. For global x 1820 to 2020 and a second display at x =
    // 1920 with scale 2, its part is 100 points wide and is read from pixels 0 to 200.
    const QRectF partPixels((part.x() - d.frame.x()) * d.scaleFactor,
                            (part.y() - d.frame.y()) * d.scaleFactor,
                            part.width() * d.scaleFactor, part.height() * d.scaleFactor);
    p.drawImage(part, full, partPixels);
  }
  return out;
}

// The window is drawn alone and stretched to the output: windows covering it, its bounds and
// `onScreen` play no role.
QImage FakeDesktop::captureWindow(uint32_t windowId, QSize outputPixels, bool showsCursor) {
  beforeCapture(QStringLiteral("capture window %1 %2x%3 cursor=%4")
                    .arg(windowId)
                    .arg(outputPixels.width())
                    .arg(outputPixels.height())
                    .arg(showsCursor));
  std::lock_guard lock(mutex_);
  for (const auto& w : windows_) {
    if (w.id != windowId) continue;
    QImage out(outputPixels, QImage::Format_ARGB32_Premultiplied);
    // Filled even when there is content, so the fill shows through its transparent pixels.
    out.fill(w.fill);
    if (!w.content.isNull()) {
      QPainter p(&out);
      p.drawImage(QRectF(QPointF(0, 0), QSizeF(outputPixels)), w.content);
    }
    return out;
  }
  throw PlatformError(QStringLiteral("no such window %1").arg(windowId));
}

// Answers for off-screen windows as well, unlike windowBounds().
std::optional<QRectF> FakeDesktop::windowContentRect(uint32_t windowId) {
  std::lock_guard lock(mutex_);
  for (const auto& w : windows_)
    if (w.id == windowId) return w.contentRect ? *w.contentRect : w.bounds;
  return std::nullopt;
}

QImage FakeDesktop::captureDisplayExcludingPid(uint32_t displayId, QSize outputPixels, int32_t pid) {
  beforeCapture(QStringLiteral("capture display %1 excluding %2").arg(displayId).arg(pid));
  // The process's windows are skipped while drawing, so whatever lies behind them shows in their
  // place.
  QImage full = renderDisplay(displayId, true, pid);
  if (full.size() == outputPixels) return full;
  return full.scaled(outputPixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace vm
