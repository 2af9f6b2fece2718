// The coroutine and every change of the annotate state stay on the main thread; capture,
// drawing, text recognition, encoding and file writes run on worker threads and are awaited, one
// display after another.
#include "annotate/SnapshotSubmitter.h"

#include <QDir>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>

#include "annotate/DisplaySnapshotWriter.h"
#include "annotate/MarkerManager.h"
#include "annotate/ResultDelivery.h"
#include "annotate/SnapshotFiles.h"
#include "annotate/SnapshotManifest.h"
#include "annotate/SubmittedPass.h"
#include "core/Log.h"
#include "core/MarkupFonts.h"
#include "core/PlatformPasteDriver.h"
#include "core/StorageManager.h"
#include "core/ThumbnailCache.h"
#include "core/WindowDiscovery.h"
#include "platform/DisplayProvider.h"
#include "platform/Geometry.h"

namespace vm {
namespace {

// Lets the window manager take the hidden overlay off the screen before the first capture.
constexpr std::chrono::milliseconds kHideSettle{300};
constexpr size_t kMaxDisplays = 16;

std::vector<WindowInfo> listWindows() {
  try {
    return WindowDiscovery::listWindowsByZOrder();
  } catch (const std::exception&) {
    return {};
  }
}

// The active displays in the platform's order (at most 16); empty when none can be read.
std::vector<std::pair<uint32_t, QRectF>> getDisplays() {
  std::vector<std::pair<uint32_t, QRectF>> displays;
  try {
    for (const auto& display : DisplayProvider::shared()->displays()) {
      if (displays.size() == kMaxDisplays) break;
      displays.emplace_back(display.id, display.frame);
    }
  } catch (const std::exception&) {
    displays.clear();
  }
  return displays;
}

struct DisplayGroup {
  uint32_t id = 0;
  QRectF bounds;
  std::vector<Marker> markers;
};

}  // namespace

SnapshotSubmitter::SnapshotSubmitter(MarkerManager& state, StorageManager& storage)
    : state_(state), storage_(storage) {}

void SnapshotSubmitter::clearSubmittedPass() {
  if (submittedPass_ && *submittedPass_ != state_.pass()) return;
  state_.clearAll();
}

QString SnapshotSubmitter::aggregateOcrText(const std::vector<Marker>& markers) {
  std::vector<const Marker*> kept;
  for (const Marker& m : markers) {
    if (m.recognizedText && !m.recognizedText->isEmpty()) kept.push_back(&m);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Marker* a, const Marker* b) { return a->index < b->index; });
  QStringList sections;
  for (const Marker* m : kept) {
    const QString index = QString::number(m->index);
    if (!m->label.isEmpty())
      sections.append(QLatin1Char('[') + index + QStringLiteral("] ") + m->label +
                      QLatin1Char('\n') + *m->recognizedText);
    else if (kept.size() >= 2)
      sections.append(QLatin1Char('[') + index + QStringLiteral("]\n") + *m->recognizedText);
    else
      sections.append(*m->recognizedText);
  }
  return sections.join(QStringLiteral("\n\n"));
}

QCoro::Task<std::optional<SubmitResult>> SnapshotSubmitter::submit(std::function<void()> capturesTaken) {
  // One submit at a time: a second Return, or Submit and the hotkey together, does nothing.
  if (submitting_ || state_.markers().empty()) co_return std::nullopt;
  submitting_ = true;
  const auto idle = qScopeGuard([this] { submitting_ = false; });

  // The pass as it is now. The overlay may open a new pass while this one is captured.
  const uint64_t pass = state_.pass();
  submittedPass_ = pass;
  SubmittedPass work = SubmittedPass::of(state_);
  MarkupFonts::ensureLoaded();  // registers the fonts here, before workers draw text

  const auto session = storage_.createSessionDir();
  const QString& dir = session.dir;
  // Futures are named before they are awaited: GCC 12 mishandles temporaries that live across
  // a co_await inside one expression.
  QFuture<std::vector<WindowInfo>> windowList = QtConcurrent::run(listWindows);
  const std::vector<WindowInfo> windows = co_await windowList;

  // Front-most window under each region's centre; the overlay's own windows are not listed.
  for (Marker& marker : work.markers) {
    const QPointF centre = marker.rect.center();
    for (const WindowInfo& window : windows) {
      const QRectF frame(double(window.x), double(window.y), double(window.width),
                         double(window.height));
      if (!rectContains(frame, centre)) continue;
      marker.windowAppName = window.appName;
      marker.windowBounds = frame;
      marker.windowRelativeRect = QRectF(marker.rect.x() - frame.x(), marker.rect.y() - frame.y(),
                                         marker.rect.width(), marker.rect.height());
      break;
    }
  }
  for (Annotation& annotation : work.annotations) {
    const auto index = MarkerManager::resolveRegionIndex(annotation, work.markers);
    annotation.regionIndex = index ? std::optional<int64_t>(*index) : std::nullopt;
  }
  state_.applySubmitAttribution(work.markers, work.annotations, pass);

  if (overlayHider_) {
    QCoro::Task<> hidden = overlayHider_->hideOverlay();
    co_await hidden;
  }
  co_await QCoro::sleepFor(kHideSettle);

  QFuture<std::vector<std::pair<uint32_t, QRectF>>> displayList = QtConcurrent::run(getDisplays);
  const auto displays = co_await displayList;

  // Groups follow the display list's order, so the results are the same on every run.
  std::vector<DisplayGroup> groups;
  for (const auto& [id, bounds] : displays) groups.push_back({id, bounds, {}});
  for (Marker& marker : work.markers) {
    const QPointF centre = marker.rect.center();
    for (DisplayGroup& group : groups) {
      if (!rectContains(group.bounds, centre)) continue;
      marker.displayId = group.id;
      marker.displayBounds = group.bounds;
      group.markers.push_back(marker);
      break;
    }
  }
  std::erase_if(groups, [](const DisplayGroup& g) { return g.markers.empty(); });
  for (Annotation& annotation : work.annotations) {
    const QPointF anchor = annotation.anchorForRegion();
    for (const auto& [id, bounds] : displays) {
      if (!rectContains(bounds, anchor)) continue;
      annotation.displayId = id;
      break;
    }
  }
  state_.applySubmitAttribution(work.markers, work.annotations, pass);

  // Every display is taken first, then worked on: the screens are read as they were at the same
  // moment, and what the work puts on the screen (a notice that it goes on) is in no picture.
  std::vector<std::optional<QImage>> taken;
  for (const DisplayGroup& group : groups) {
    QFuture<std::optional<QImage>> captured =
        QtConcurrent::run([id = group.id] { return DisplaySnapshotWriter::capture(id); });
    std::optional<QImage> image = co_await captured;
    taken.push_back(std::move(image));
  }
  if (capturesTaken) capturesTaken();

  std::map<QUuid, QString> recognized;
  std::map<int, CropPixels> cropPixels;
  std::map<int, QImage> cropImages;
  std::vector<CaptureWithMarkers> captures;
  for (size_t g = 0; g < groups.size(); ++g) {
    const DisplayGroup& group = groups[g];
    // A display that could not be read has no picture, crops or text (the log says why).
    if (!taken[g]) continue;
    DisplaySnapshotWriter::Job job;
    job.captured = std::move(taken[g]);
    job.displayId = group.id;
    job.displayBounds = group.bounds;
    job.markers = group.markers;
    for (const Annotation& a : work.annotations) {
      if (a.displayId == group.id) job.annotations.push_back(a);
    }
    job.ocrMode = work.ocrMode;
    job.rendering = {work.spotlightMode, work.spotlightSigma, spotlightBlur_};
    job.sessionDir = dir;
    job.severalDisplays = groups.size() > 1;
    QFuture<DisplaySnapshotWriter::Outcome> written =
        QtConcurrent::run([job] { return DisplaySnapshotWriter::write(job); });
    DisplaySnapshotWriter::Outcome outcome = co_await written;
    for (auto& [id, text] : outcome.recognizedTexts) recognized[id] = text;
    for (const auto& [index, pixels] : outcome.cropPixels) cropPixels[index] = pixels;
    for (const auto& [index, image] : outcome.cropImages) cropImages[index] = image;
    if (outcome.capture) captures.push_back(std::move(*outcome.capture));
  }

  if (!recognized.empty()) {
    for (Marker& marker : work.markers) {
      auto text = recognized.find(marker.id);
      if (text != recognized.end())
        marker.recognizedText = text->second;
      else
        marker.recognizedText.reset();
    }
    state_.applySubmitAttribution(work.markers, work.annotations, pass);
  }

  const QString ocrText = aggregateOcrText(work.markers);
  if (!ocrText.isEmpty()) {
    const QString path = QDir(dir).filePath(SnapshotFiles::ocrText());
    QFuture<std::optional<QString>> written = QtConcurrent::run(
        [path, bytes = ocrText.toUtf8()] { return DisplaySnapshotWriter::writeFile(path, bytes); });
    const auto error = co_await written;
    if (error)
      Log::line(QStringLiteral("glimmerpad: save error ") + SnapshotFiles::ocrText() +
                QStringLiteral(": ") + *error);
  }

  SubmitResult result;
  result.captures = std::move(captures);
  result.allMarkers = work.markers;
  result.sessionId = session.id;
  if (!ocrText.isEmpty() && work.ocrMode) result.copiedOcrText = ocrText;
  result.annotations = work.annotations;
  result.cropPixels = std::move(cropPixels);
  result.cropImages = std::move(cropImages);

  // No notice may report an earlier send as this one's.
  state_.setLastSendOutcome(std::nullopt);
  if (const auto target = work.directSendTarget()) {
    auto driver = pasteDriverFactory_ ? pasteDriverFactory_()
                                      : std::make_shared<PlatformPasteDriver>(
                                            ResultDelivery::kSettleSeconds,
                                            ResultDelivery::kActivateSettle);
    QCoro::Task<SendOutcome> send = ResultDelivery::runDirectSend(
        storage_, result, *target, dir, work.imageMode, work.spotlightMode, std::move(driver));
    const SendOutcome outcome = co_await send;
    state_.setLastSendOutcome(outcome);
  } else {
    ResultDelivery::copyToClipboard(storage_, result, work.imageMode, work.spotlightMode);
  }

  QFuture<void> saved =
      QtConcurrent::run([&storage = storage_, result, id = session.id, dir, spotlight = work.spotlightMode] {
        SnapshotManifest::saveMarkdownManifest(result, id, dir, spotlight);
        storage.updateLatestLink(dir);
        // From the first display's picture in memory: the file just written is not read back.
        if (!result.captures.empty()) ThumbnailCache::generate(result.captures.front().image, dir);
      });
  co_await saved;

  Log::line(QStringLiteral("glimmerpad: session %1 saved (%2 capture(s), %3 region(s))")
                .arg(session.id, QString::number(result.captures.size()),
                     QString::number(result.allMarkers.size())));
  co_return result;
}

}  // namespace vm
