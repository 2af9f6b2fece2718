/*
 * Takes a snapshot of the marks on screen and stores it as a session folder. save() groups the
 * marks by display, has those displays captured on a worker while this process's windows are off
 * the screen, and passes the captures to finishSave(). That step bakes the marks into each
 * capture, writes images, record and manifest, and then moves the latest link, fills the clipboard
 * and shows the toast. A failed capture costs one display, while a failed file write fails the
 * whole snapshot. Captures and mark groups are matched by display id, not by position.
 */
#include "present/PresentSnapshot.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <unistd.h>

#include "core/AnnotationRenderer.h"
#include "core/SessionFile.h"
#include "core/Log.h"
#include "core/PngEncoder.h"
#include "core/ScreenCapture.h"
#include "core/SessionNaming.h"
#include "core/StorageManager.h"
#include "widgets/OwnWindowsOffScreen.h"
#include "widgets/ToastWindow.h"
#include "core/VistamarkError.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/DisplayProvider.h"
#include "platform/Geometry.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"
#include "present/PresentSessionFiles.h"
#include "present/PresentSnapshotDetail.h"

namespace vm {

namespace present_detail {

QPointF midpoint(const Annotation& mark) { return rectFromPoints(mark.start, mark.end).center(); }

std::vector<Annotation> liveMarks(const std::vector<Annotation>& marks) {
  std::vector<Annotation> live;
  for (const Annotation& mark : marks) {
    if (!mark.removed) live.push_back(mark);
  }
  return live;
}

// Reads the display list at the time of the call, so a display unplugged since its capture gives
// none here even though its image exists.
std::optional<QRectF> displayBounds(uint32_t displayId) {
  for (const PlatformDisplay& display : DisplayProvider::shared()->displays()) {
    if (display.id == displayId) return display.frame;
  }
  return std::nullopt;
}

namespace {

// The one call into screen capture: a display without this process's windows; the screen as it
// is when it already shows none of them.
QImage captureClean(uint32_t displayId, bool screenShowsNoneOfOurs) {
  QImage image = screenShowsNoneOfOurs ? ScreenCapture::captureDisplay(displayId, false).image
                                       : ScreenCapture::captureDisplayExcludingOwnApp(displayId).image;
  // Throwing here keeps null images out of the CaptureList, since the entry is added after this
  // function returns.
  if (image.isNull()) throw VistamarkError::captureEncodingFailed();
  return image;
}

}  // namespace

CaptureList captureDisplays(const std::vector<uint32_t>& displayIds, bool screenShowsNoneOfOurs) {
  CaptureList captures;
  for (uint32_t id : displayIds) {
    // The try sits inside the loop so that one failing display does not cost the rest. The result
    // can therefore be shorter than displayIds, and its entries must be identified by their
    // displayId.
    try {
      captures.push_back({id, captureClean(id, screenShowsNoneOfOurs)});
    } catch (const std::exception& error) {
      Log::line(QStringLiteral("glimmerpad: present capture of display %1 failed: %2")
                    .arg(id)
                    .arg(QString::fromUtf8(error.what())));
    }
  }
  return captures;
}

// The ids are taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the first suspension.
QCoro::Task<CaptureList> captureDisplaysOffScreen(std::vector<uint32_t> displayIds) {
  OwnWindowsOffScreen offScreen;
  QCoro::Task<bool> clearing = offScreen.take();
  // When the windows could not be confirmed gone, cleared is false and the captures fall back to
  // the variant that excludes this application.
  const bool cleared = co_await clearing;
  // Named before it is awaited: GCC 12 mishandles temporaries that live across a co_await.
  QFuture<CaptureList> capturing =
      QtConcurrent::run([displayIds, cleared] { return captureDisplays(displayIds, cleared); });
  CaptureList captured = co_await capturing;
  // Must follow the awaited captures: restoring earlier could put the toolbar and canvases into a
  // plain screen capture.
  offScreen.restore();
  co_return captured;
}

bool writePng(const QString& dir, const QString& name, const QImage& image) {
  const QByteArray png = encodePngFast(image);
  if (png.isEmpty()) {
    Log::line(QStringLiteral("glimmerpad: could not encode ") + name);
    return false;
  }
  if (SessionFile::write(dir, name, png)) return true;
  Log::line(QStringLiteral("glimmerpad: could not write ") + QDir(dir).filePath(name));
  return false;
}

bool writeText(const QString& dir, const QString& name, const QString& text) {
  if (SessionFile::write(dir, name, text.toUtf8())) return true;
  Log::line(QStringLiteral("glimmerpad: could not write ") + QDir(dir).filePath(name));
  return false;
}

int64_t nowMs() { return Clock::shared()->now().toMSecsSinceEpoch(); }

Annotation drawable(const Annotation& mark) {
  // Limits are applied to a copy, so the mark that goes into the record is not altered by drawing
  // it.
  Annotation copy = mark;
  copy.start = PresentSessionCodec::clampedPoint(mark.start);
  copy.end = PresentSessionCodec::clampedPoint(mark.end);
  copy.strokeWidth = PresentSessionCodec::clampedStrokeWidth(mark.strokeWidth);
  return copy;
}

}  // namespace present_detail

using namespace present_detail;

namespace {

QString appOrDefault(const std::optional<WindowContext>& window, const QString& fallback) {
  return window ? SessionNaming::singleLine(window->appName) : fallback;
}

}  // namespace

std::optional<uint32_t> PresentSnapshot::displayID(QPointF point) {
  for (const PlatformDisplay& display : DisplayProvider::shared()->displays()) {
    if (rectContains(display.frame, point)) return display.id;
  }
  return std::nullopt;
}

DisplayGroups PresentSnapshot::groupByDisplay(const std::vector<Annotation>& annotations) {
  DisplayGroups groups;
  for (const Annotation& mark : annotations) {
    // The midpoint alone decides, so a mark spanning two displays is drawn on one of them. A mark
    // on no display is missing from the groups and so from the images, but save() still passes the
    // full list on, so it is recorded and counted.
    if (auto id = displayID(midpoint(mark))) groups[*id].push_back(mark);
  }
  return groups;
}

std::optional<QImage> PresentSnapshot::bakedImage(const QImage& clean,
                                                  const std::vector<Annotation>& strokes,
                                                  const QRectF& displayBounds) {
  if (clean.isNull()) return std::nullopt;
  // Written as a negated "greater than" so that a NaN size is refused too; the scales below divide
  // by these values.
  if (!(displayBounds.width() > 0) || !(displayBounds.height() > 0)) return std::nullopt;
  QImage canvas = clean.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (canvas.isNull()) return std::nullopt;
  // With a ratio of 2 the painter would scale its coordinates again on top of sx and sy.
  canvas.setDevicePixelRatio(1);  // drawn in the capture's own pixels
  // Example: a 2880x1800 capture of a display with bounds 1440x900 at (1440, 0) gives sx = sy = 2,
  // and the global point (1540, 50) lands on pixel (200, 100).
  const double sx = canvas.width() / displayBounds.width();
  const double sy = canvas.height() / displayBounds.height();
  const double lineScale = std::max(sx, sy);
  // Global points to image pixels; the image is y-down like global coordinates.
  const auto mapPoint = [&](const QPointF& p) {
    return QPointF((p.x() - displayBounds.left()) * sx, (p.y() - displayBounds.top()) * sy);
  };
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing);
  for (const Annotation& stroke : strokes) {
    AnnotationRenderer::draw(painter, drawable(stroke), mapPoint, lineScale);
  }
  // The painter has to release the canvas before it is returned, as its destructor would run after
  // the return value has been made from the canvas.
  painter.end();
  return canvas;
}

bool PresentSnapshot::writeImageFiles(const std::vector<Annotation>& annotations,
                                      const QString& dir) {
  bool written = true;
  for (const Annotation& mark : annotations) {
    // The removed flag is deliberately not tested: a removed mark stays in the record, so its
    // picture is kept as well.
    if (mark.kind != Annotation::Kind::image || mark.image.isNull()) continue;
    const QByteArray png = encodePngFast(mark.image);
    if (png.isEmpty()) continue;  // a picture that cannot be encoded is left out
    const QString path = QDir(dir).filePath(PresentSessionFiles::picture(mark.id));
    if (!SessionFile::write(dir, PresentSessionFiles::picture(mark.id), png)) {
      Log::line(QStringLiteral("glimmerpad: could not write ") + path);
      // The loop carries on after a failed write, so the other pictures still reach the folder.
      // Unlike a failed encoding, this makes the result false.
      written = false;
    }
  }
  return written;
}

// Trusts the reported front application first, and falls back to the window list when that is
// Glimmerpad, a panel-only application or unknown. The window list is read as front to back, so
// the first match is the front-most one.
std::optional<WindowContext> PresentSnapshot::frontmostWindowContext() {
  const int32_t ownPid = int32_t(::getpid());
  const std::vector<WindowServerEntry> windows = WindowServer::shared()->onScreenWindows();
  const std::vector<RunningApplication> apps = Workspace::shared()->runningApplications();
  auto nameOf = [&](int32_t pid) -> std::optional<QString> {
    for (const RunningApplication& app : apps) {
      if (app.pid == pid) return app.name;
    }
    return std::nullopt;
  };
  // Glimmerpad's windows, this process's or another Glimmerpad's (an agent's `--mcp` showing a
  // drawing), are what the person draws with, never what the drawing is about.
  auto isGlimmerpad = [&](int32_t pid, const std::optional<QString>& owner) {
    auto named = [](const std::optional<QString>& name) {
      return name && name->compare(QLatin1String("glimmerpad"), Qt::CaseInsensitive) == 0;
    };
    // The frontmost pid comes without a window owner, so its name is looked up among the running
    // applications; a window entry is tested by both names.
    return pid == ownPid || named(owner) || named(nameOf(pid));
  };
  // An application that shows windows, but only panels or docks (a tray, a taskbar), is part of
  // the desktop rather than the front application.
  auto onlyPanels = [&](int32_t pid) {
    // Stays false for an application with no listed windows, which therefore still counts as the
    // front application. One window on layer 0 is enough to rule out a panel.
    bool any = false;
    for (const WindowServerEntry& w : windows) {
      if (w.pid != pid) continue;
      if (w.layer == 0) return false;
      any = true;
    }
    return any;
  };

  int32_t pid = Workspace::shared()->frontmostPid().value_or(0);
  if (pid <= 0 || isGlimmerpad(pid, std::nullopt) || onlyPanels(pid)) {
    // Our toolbar may hold the focus: the application whose window is front-most counts.
    pid = 0;
    for (const WindowServerEntry& w : windows) {
      if (w.pid > 0 && w.layer == 0 && !isGlimmerpad(w.pid, w.ownerName)) {
        pid = w.pid;
        break;
      }
    }
  }
  if (pid <= 0) return std::nullopt;

  WindowContext context;
  // Kept when the pid is not among the running applications or its name is empty, so appName is
  // never blank.
  context.appName = QStringLiteral("App");
  if (std::optional<QString> name = nameOf(pid); name && !name->isEmpty()) context.appName = *name;
  // Takes the application's first layer 0 window. Without one the context is still returned, with
  // title and bounds left at their defaults.
  for (const WindowServerEntry& w : windows) {
    if (w.pid != pid || w.layer != 0) continue;
    context.title = w.title.value_or(QString());
    context.bounds = w.bounds;
    break;
  }
  return context;
}

// strokeCount is supplied by the caller, and finishSave() passes all marks, removed ones included,
// so it can exceed what the images show. The display count is the number of baked files, which
// leaves out failed captures.
QString PresentSnapshot::snapshotManifest(const std::optional<WindowContext>& window,
                                          int64_t strokeCount,
                                          const std::vector<QString>& bakedFiles) {
  QStringList lines = {
      QStringLiteral("# Glimmerpad Present / Draw Snapshot"),
      QString(),
      QStringLiteral("**Type:** present"),
      QStringLiteral("**App:** ") + appOrDefault(window, QStringLiteral("Screen")),
      QStringLiteral("**Strokes:** %1").arg(strokeCount),
      QStringLiteral("**Displays:** %1").arg(bakedFiles.size()),
      QString(),
      SessionMeta::provenanceSentence(),
      QString(),
  };
  for (const QString& file : bakedFiles) lines.append(QStringLiteral("- Annotated screenshot: ") + file);
  lines.append(QStringLiteral("- Stroke metadata: session.json"));
  return lines.join(QLatin1Char('\n'));
}

QString PresentSnapshot::clipboardSummary(const std::optional<WindowContext>& window,
                                          int64_t markCount, const QString& displayDir,
                                          const std::vector<QString>& bakedFiles) {
  QString text = QStringLiteral("[Glimmerpad] %1 annotation(s) on ").arg(markCount) +
                 appOrDefault(window, QStringLiteral("screen")) +
                 QStringLiteral(" (present/draw)\n");
  for (const QString& file : bakedFiles) {
    text += QStringLiteral("Screenshot: ") + displayDir + QLatin1Char('/') + file + QLatin1Char('\n');
  }
  text += QStringLiteral("Manifest: ") + displayDir + QStringLiteral("/session.json\n");
  return text;
}

QCoro::Task<std::optional<SnapshotResult>> PresentSnapshot::save(
    StorageManager& storage, std::vector<Annotation> annotations, TimestampMap timestampsMs,
    uint32_t fallbackDisplayId) {
  const DisplayGroups groups = groupByDisplay(annotations);
  std::vector<uint32_t> ids;
  // The groups are a std::map, so ids ascend; that order carries through to the captures, the file
  // lists and the first baked image.
  for (const auto& [id, marks] : groups) ids.push_back(id);
  // Reached with no marks, or with none whose midpoint lies on a display. The snapshot is then a
  // plain picture of the fallback display.
  if (ids.empty()) ids.push_back(fallbackDisplayId);

  // Named before it is awaited: GCC 12 mishandles temporaries that live across a co_await.
  QCoro::Task<CaptureList> capturing = captureDisplaysOffScreen(ids);
  const CaptureList cleans = co_await capturing;
  // Gives up just when nothing was captured; with two of three displays captured the save goes on
  // with those two.
  if (cleans.empty()) {
    ToastWindow::showRich(QStringLiteral("Snapshot failed: capture error"), std::nullopt,
                          std::nullopt, kToastSeconds);
    co_return std::nullopt;
  }
  co_return finishSave(storage, cleans, groups, annotations, timestampsMs);
}

std::optional<SnapshotResult> PresentSnapshot::finishSave(StorageManager& storage, const CaptureList& cleans,
                                                          const DisplayGroups& groups,
                                                          const std::vector<Annotation>& annotations,
                                                          const TimestampMap& timestampsMs) {
  const auto failed = [] {
    ToastWindow::showRich(QStringLiteral("Snapshot failed: write error"), std::nullopt,
                          std::nullopt, kToastSeconds);
    return std::nullopt;
  };
  const StorageManager::SessionDirectory session = storage.createSessionDir();
  // Checks the disk rather than the returned value, so a folder that could not be created is
  // caught before any capture is baked.
  if (!QFileInfo(session.dir).isDir()) return failed();
  const QString& dir = session.dir;

  bool written = true;
  // Counts successful captures, not displays with marks: if one of two captures failed, the
  // remaining one is stored under the plain names "clean.png" and "baked.png".
  const bool several = cleans.size() > 1;
  std::vector<QString> bakedFiles;
  QImage firstBaked;
  for (const DisplayCapture& capture : cleans) {
    std::vector<Annotation> strokes;
    if (auto group = groups.find(capture.displayId); group != groups.end()) {
      // Marks the person deleted in a review are not on the screen: they stay out of the image.
      strokes = liveMarks(group->second);
    }
    const QRectF bounds = displayBounds(capture.displayId).value_or(QRectF());
    // When baking is not possible, for instance because the display has vanished and its bounds
    // are empty, the unmarked capture is stored as the baked image, so each capture still yields
    // both files.
    const QImage baked = bakedImage(capture.image, strokes, bounds).value_or(capture.image);
    const std::optional<uint32_t> nameId =
        several ? std::optional<uint32_t>(capture.displayId) : std::nullopt;
    // The write stands left of && so that it runs even after an earlier failure; swapped round,
    // the first failure would skip the remaining files.
    written = writePng(dir, PresentSessionFiles::clean(nameId), capture.image) && written;
    written = writePng(dir, PresentSessionFiles::baked(nameId), baked) && written;
    bakedFiles.push_back(PresentSessionFiles::baked(nameId));
    if (firstBaked.isNull()) firstBaked = baked;
  }

  // Asked for once, so that the record, the manifest, the clipboard text and the result all name
  // the same application.
  const std::optional<WindowContext> window = frontmostWindowContext();
  SessionMeta meta;
  meta.id = session.id;
  meta.createdAtMs = nowMs();
  meta.provenance = SessionMeta::provenanceSentence();
  // Encodes the full list rather than the groups, which keeps marks that were removed or lie on no
  // display.
  const PresentSessionBundle bundle = PresentSessionCodec::encode(
      annotations, PresentSessionCodec::currentDisplays(), window, timestampsMs, meta);
  written = writeText(dir, PresentSessionFiles::record(), QString::fromUtf8(bundle.encode())) && written;
  written = writeImageFiles(annotations, dir) && written;
  written = writeText(dir, PresentSessionFiles::manifest(),
                      snapshotManifest(window, int64_t(annotations.size()), bakedFiles)) &&
            written;
  // Everything visible outside the folder comes after this test: on a failed write the latest link
  // and the clipboard keep what they had, though files already written stay in the folder.
  if (!written) return failed();
  storage.updateLatestLink(dir);

  const QString displayDir = storage.displayPath(dir);
  auto clipboard = Clipboard::shared();
  clipboard->clear();
  if (cleans.size() == 1 && !firstBaked.isNull()) {
    clipboard->setImage(firstBaked);
  } else {
    clipboard->setText(clipboardSummary(window, int64_t(annotations.size()), displayDir, bakedFiles));
  }

  // displayDir is appended rather than passed through arg(), so a "%1" in a folder name is not
  // taken for a placeholder.
  const QString subtitle =
      cleans.size() > 1
          ? QStringLiteral("%1 marks · %2 displays · ").arg(annotations.size()).arg(cleans.size()) +
                displayDir
          : QStringLiteral("Image copied · ") + displayDir;
  ToastWindow::showRich(QStringLiteral("Snapshot saved"), subtitle,
                        QStringLiteral("photo.on.rectangle.angled"), kToastSeconds);
  return SnapshotResult{dir, window ? std::optional<QString>(window->appName) : std::nullopt};
}

}  // namespace vm
