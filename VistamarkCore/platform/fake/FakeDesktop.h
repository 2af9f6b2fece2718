#pragma once
// An in-memory desktop for unit tests: displays with scale factors, windows with pixel content,
// applications, and failures on demand. install() makes it the shared platform.
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/DisplayProvider.h"
#include "platform/ScreenGrabber.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"

namespace vm {

struct FakeWindow {
  uint32_t id = 0;
  int32_t pid = 0;
  std::optional<QString> ownerName;
  std::optional<QString> title;
  QRectF bounds;                       // global points
  QColor fill = Qt::gray;              // content when `content` is null
  QImage content;                      // drawn stretched over the bounds when set
  std::optional<QString> role = QStringLiteral("AXWindow");
  std::optional<QString> subrole = QStringLiteral("AXStandardWindow");
  std::optional<QRectF> contentRect;   // answer of windowContentRect (defaults to bounds)
  bool onScreen = true;
  bool listedInWorkspace = true;       // appears in Workspace::windows
  int layer = 0;                       // WindowServerEntry::layer
};

struct FakeApplication {
  int32_t pid = 0;
  std::optional<QString> name;
  bool regular = true;
  QString appId;
};

class FakeDesktop : public DisplayProvider,
                    public WindowServer,
                    public Workspace,
                    public ScreenGrabber,
                    public std::enable_shared_from_this<FakeDesktop> {
 public:
  // Makes a new fake desktop the shared DisplayProvider, WindowServer, Workspace and ScreenGrabber.
  static std::shared_ptr<FakeDesktop> install();

  // --- building the scene ---
  // Displays in the platform's order (primary first). Pixel size = frame size × scale.
  void addDisplay(uint32_t id, const QRectF& frame, double scale = 1.0,
                  const QString& name = QString());
  void clearDisplays();
  // Windows are added front-most first unless `atBack` is false (then they go to the front).
  FakeWindow& addWindow(const FakeWindow& window, bool atFront = false);
  void removeWindow(uint32_t id);
  FakeWindow* window(uint32_t id);
  void addApplication(const FakeApplication& app);
  // A regular application `name` with one window of that owner.
  FakeWindow& addApplicationWindow(int32_t pid, const QString& name, uint32_t windowId,
                                   const QString& title, const QRectF& bounds, const QImage& content = {});
  void setBackground(QColor colour) { background_ = colour; }
  void setFrontmostPid(std::optional<int32_t> pid) { frontmost_ = pid; }
  // Windows belonging to this process: left out of captureDisplayExcludingPid.

  // --- failures on demand ---
  // Each capture call throws PlatformError(message) while set.
  // Set under the desktop's lock: captures read them on other threads.
  void failCaptures(const QString& message) {
    std::lock_guard lock(mutex_);
    captureFailure_ = message;
  }
  void clearFailures() {
    std::lock_guard lock(mutex_);
    captureFailure_.reset();
  }
  // Each capture first sleeps this long (for time-out races).
  void setCaptureDelayMs(int ms) {
    std::lock_guard lock(mutex_);
    captureDelayMs_ = ms;
  }
  // Captures first wait, each for at most `bound`, until `count` of them have begun: calls that
  // run side by side all get through at once, calls run one after another meet the bound.
  void gatherCaptures(int count, std::chrono::milliseconds bound) {
    std::lock_guard lock(mutex_);
    gatherCount_ = count;
    gatherBound_ = bound;
    gathered_ = 0;
    mostAtOnce_ = 0;
  }
  // The most captures under way at one moment (counted since gatherCaptures).
  int mostCapturesAtOnce() const {
    std::lock_guard lock(mutex_);
    return mostAtOnce_;
  }

  // --- what happened ---
  QStringList log() const;  // "activate <pid>", "frontmost <pid>", "raise <id>", "capture ..."
  void clearLog();

  // The desktop as pixels: every on-screen window drawn back to front over the background.
  QImage renderDisplay(uint32_t displayId, bool excludePid = false, int32_t pid = 0) const;

  // DisplayProvider
  std::vector<PlatformDisplay> displays() const override;
  // WindowServer
  std::vector<WindowServerEntry> onScreenWindows() const override;
  std::optional<QRectF> windowBounds(uint32_t windowId) const override;
  // Workspace
  std::vector<RunningApplication> runningApplications() const override;
  std::vector<AppWindow> windows(int32_t pid) const override;
  bool activate(int32_t pid) override;
  bool setFrontmost(int32_t pid) override;
  bool raise(const AppWindow& window) override;
  std::optional<int32_t> frontmostPid() const override;
  // ScreenGrabber
  QImage captureDisplay(uint32_t displayId, QSize outputPixels, bool showsCursor) override;
  QImage captureDisplayRect(uint32_t displayId, const QRectF& sourceInPoints, QSize outputPixels,
                            bool showsCursor) override;
  QImage captureWindow(uint32_t windowId, QSize outputPixels, bool showsCursor) override;
  std::optional<QRectF> windowContentRect(uint32_t windowId) override;
  QImage captureDisplayExcludingPid(uint32_t displayId, QSize outputPixels, int32_t pid) override;

 private:
  void beforeCapture(const QString& what);
  void record(const QString& line);
  const PlatformDisplay* findDisplay(uint32_t id) const;

  mutable std::recursive_mutex mutex_;
  std::vector<PlatformDisplay> displays_;
  std::vector<FakeWindow> windows_;  // front-most first
  std::vector<FakeApplication> apps_;
  QColor background_ = QColor(20, 20, 20);
  std::optional<int32_t> frontmost_;
  std::optional<QString> captureFailure_;
  int captureDelayMs_ = 0;
  std::condition_variable_any gathering_;
  int gatherCount_ = 0;
  std::chrono::milliseconds gatherBound_{0};
  int gathered_ = 0;
  int underWay_ = 0;
  int mostAtOnce_ = 0;
  QStringList log_;
};

}  // namespace vm
