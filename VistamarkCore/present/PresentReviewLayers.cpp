// The image layers of agent drawings and of finished reviews.
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

#include "core/AnnotationRenderer.h"
#include "core/Log.h"
#include "core/SessionNaming.h"
#include "core/StorageManager.h"
#include "core/ThumbnailCache.h"
#include "widgets/ToastWindow.h"
#include "platform/Geometry.h"
#include "core/SessionFile.h"
#include "present/PresentSessionFiles.h"
#include "present/PresentSnapshot.h"
#include "present/PresentSnapshotDetail.h"

namespace vm {

using namespace present_detail;

namespace {

// The margin is in global points and is added on each side before scaling, so it counts towards
// the size limit: strokes covering 100 x 20 points give an area of 180 x 100.
constexpr double kStrokesMargin = 40;

// Only the role is tested, so a removed mark stays in the copy. Callers use it to find the primary
// display as it stood before feedback was drawn, since review marks could shift the majority to
// another display.
std::vector<Annotation> withoutReviewMarks(const std::vector<Annotation>& marks) {
  std::vector<Annotation> kept;
  for (const Annotation& mark : marks) {
    if (mark.role != Annotation::Role::review) kept.push_back(mark);
  }
  return kept;
}

}  // namespace

// Selects marks by midpoint, so a stroke that reaches over a display's edge is baked whole or not
// at all. Nothing is returned only when the display has no known bounds; a display without marks
// still yields an image. Each caller picks its own fallback: writeAgentCaptureLayers takes the
// clean image, writeReviewLayers the strokes on a plain ground.
std::optional<QImage> PresentSnapshot::bake(const std::vector<Annotation>& annotations,
                                            uint32_t displayId, const QImage& clean) {
  const std::optional<QRectF> bounds = displayBounds(displayId);
  if (!bounds) return std::nullopt;
  std::vector<Annotation> strokes;
  for (const Annotation& mark : liveMarks(annotations)) {
    if (rectContains(*bounds, midpoint(mark))) strokes.push_back(mark);
  }
  return bakedImage(clean, strokes, *bounds);
}

// Draws the marks on light grey for cases where no screen image can lie beneath them. The marks
// are measured first, then the image is sized to them. Callers take an empty result to mean there
// is nothing to draw and do not report it as a failed write.
std::optional<QImage> PresentSnapshot::renderStrokesImage(const std::vector<Annotation>& annotations,
                                                          int maxDimension) {
  std::vector<Annotation> live;
  // Bounds and drawing both use these converted marks, so the measured area fits what is painted.
  for (const Annotation& mark : liveMarks(annotations)) live.push_back(drawable(mark));
  const std::optional<QRectF> union_ = AnnotationRenderer::strokesBounds(live);
  if (!union_ || maxDimension <= 0) return std::nullopt;
  const QRectF area = union_->adjusted(-kStrokesMargin, -kStrokesMargin, kStrokesMargin, kStrokesMargin);
  // Written as a negated comparison so that a NaN width or height is refused too, which a test for
  // <= 0 would let through.
  if (!(area.width() > 0) || !(area.height() > 0)) return std::nullopt;
  // The tighter side decides, and enlargement stops at 2. With a limit of 1500, an area of 1000 x
  // 500 gives min(1.5, 3, 2) = 1.5 and an image of 1500 x 750; an area of 100 x 100 gives 2 and
  // 200 x 200.
  const double s = std::min({maxDimension / area.width(), maxDimension / area.height(), 2.0});
  // Rounding down keeps the image within maxDimension, and the lower bound of 1 saves very flat
  // areas: 200000 x 80 at a limit of 1000 scales by 0.005, and the height of 0.4 would otherwise
  // become 0.
  const int width = std::max(1, int(std::floor(area.width() * s)));
  const int height = std::max(1, int(std::floor(area.height() * s)));
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // QImage is null when its memory cannot be allocated, and a painter cannot work on it.
  if (image.isNull()) return std::nullopt;
  image.fill(QColor::fromRgbF(0.96f, 0.96f, 0.96f, 1.0f));
  // Global points to image pixels, both y-down.
  const auto mapPoint = [&](const QPointF& p) {
    return QPointF((p.x() - area.left()) * s, (p.y() - area.top()) * s);
  };
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  for (const Annotation& mark : live) AnnotationRenderer::draw(painter, mark, mapPoint, s);
  // Painting must end before the image is moved into the result, because the painter is destroyed
  // only after that.
  painter.end();
  return image;
}

// Does its work on the calling thread; capturePerDisplayClean is the form that does not hold up
// the caller. Without live marks no capture is started.
CaptureList PresentSnapshot::capturePerDisplayCleanNow(const std::vector<Annotation>& annotations) {
  std::vector<uint32_t> ids;
  for (const auto& [id, marks] : groupByDisplay(liveMarks(annotations))) ids.push_back(id);
  if (ids.empty()) return CaptureList();
  return captureDisplays(ids, false);
}

// The list is taken by value and moved into the task, so the worker thread reads its own copy
// while the caller's list may change or go away.
QCoro::Task<CaptureList> PresentSnapshot::capturePerDisplayClean(std::vector<Annotation> annotations) {
  QFuture<CaptureList> capturing =
      QtConcurrent::run([annotations = std::move(annotations)] { return capturePerDisplayCleanNow(annotations); });
  co_return co_await capturing;
}

// With captures, each display gets a clean and a baked file. Without them, a single strokes image
// is written under the baked name that carries no display id, and having no strokes to draw counts
// as success.
bool PresentSnapshot::writeAgentCaptureLayers(const CaptureList& cleans,
                                              const std::vector<Annotation>& annotations,
                                              const QString& dir) {
  if (cleans.empty()) {
    const auto strokes = renderStrokesImage(annotations, kStrokesImageMaxDimension);
    return !strokes || writePng(dir, PresentSessionFiles::baked(std::nullopt), *strokes);
  }
  bool written = true;
  for (const DisplayCapture& capture : cleans) {
    // A display whose bounds are not found gets its clean image as the baked one too, so both
    // files are still attempted for every capture.
    const QImage baked = bake(annotations, capture.displayId, capture.image).value_or(capture.image);
    // The write stands to the left of && so that an earlier failure does not skip it.
    written = writePng(dir, PresentSessionFiles::clean(capture.displayId), capture.image) && written;
    written = writePng(dir, PresentSessionFiles::baked(capture.displayId), baked) && written;
  }
  return written;
}

// The display with the most live marks wins: with 3 marks on display 1, 3 on display 2 and 4 on
// display 5 the result is 5. Empty when no live mark is grouped under a display.
std::optional<uint32_t> PresentSnapshot::primaryDisplayID(const std::vector<Annotation>& annotations) {
  std::optional<uint32_t> primary;
  size_t most = 0;
  // Ascending display id: among equals the lowest id stays.
  for (const auto& [id, marks] : groupByDisplay(liveMarks(annotations))) {
    if (!primary || marks.size() > most) {
      primary = id;
      most = marks.size();
    }
  }
  return primary;
}

// A clean file without an id in its name is credited to the primary display of the marks other
// than review marks. One flag is enough for this, as any number of such files would lead to the
// same display.
std::set<uint32_t> PresentSnapshot::storedCleanDisplayIDs(const QString& dir,
                                                          const std::vector<Annotation>& annotations) {
  std::set<uint32_t> ids;
  bool unnamed = false;
  for (const QString& name : PresentSessionFiles::cleanFiles(dir)) {
    if (auto id = PresentSessionFiles::cleanFileDisplayId(name)) {
      ids.insert(*id);
    } else {
      unnamed = true;
    }
  }
  if (unnamed) {
    if (auto primary = primaryDisplayID(withoutReviewMarks(annotations))) ids.insert(*primary);
  }
  return ids;
}

// Captures only displays that carry a live review mark and have no stored clean image: with review
// marks on 1 and 2 and a file for 1, only 2 is captured. Both arguments are values because the
// coroutine may outlive the caller's variables.
QCoro::Task<CaptureList> PresentSnapshot::captureMissingFeedbackCleans(
    std::vector<Annotation> annotations, QString dir) {
  std::set<uint32_t> needed;
  for (const Annotation& mark : liveMarks(annotations)) {
    if (mark.role != Annotation::Role::review) continue;
    if (auto id = displayID(midpoint(mark))) needed.insert(*id);
  }
  for (uint32_t stored : storedCleanDisplayIDs(dir, annotations)) needed.erase(stored);
  if (needed.empty()) co_return CaptureList();
  QCoro::Task<CaptureList> capturing = captureDisplaysOffScreen(std::vector<uint32_t>(needed.begin(), needed.end()));
  co_return co_await capturing;
}

// Works from the clean files found in the folder, so fresh captures must be stored there first.
// The result turns false only on a failed write; a clean file skipped along the way does not
// change it.
bool PresentSnapshot::writeReviewLayers(const std::vector<Annotation>& annotations,
                                        const QString& dir) {
  const std::vector<QString> cleanFiles = PresentSessionFiles::cleanFiles(dir);
  if (cleanFiles.empty()) {
    const auto strokes = renderStrokesImage(annotations, kStrokesImageMaxDimension);
    return !strokes || writePng(dir, PresentSessionFiles::reviewLayer(std::nullopt), *strokes);
  }
  bool written = true;
  for (const QString& name : cleanFiles) {
    const std::optional<uint32_t> namedId = PresentSessionFiles::cleanFileDisplayId(name);
    // Two ids are kept apart: id decides which marks are baked, while namedId names the output. A
    // clean file without an id thus gets a layer without one, even though a display was worked out
    // for it.
    std::optional<uint32_t> id = namedId;
    if (!id) id = primaryDisplayID(withoutReviewMarks(annotations));
    // Reached when there are only review marks to go by. If these give no display either, the file
    // is skipped.
    if (!id) id = primaryDisplayID(annotations);
    if (!id) continue;
    const QImage clean = SessionFile::readImage(dir, name).value_or(QImage());
    if (clean.isNull()) continue;
    std::optional<QImage> layer = bake(annotations, *id, clean);
    // The display may have no known bounds by now; the marks are then shown on the plain ground
    // instead of over the clean image.
    if (!layer) layer = renderStrokesImage(annotations, kStrokesImageMaxDimension);
    if (!layer) continue;
    written = writePng(dir, PresentSessionFiles::reviewLayer(namedId), *layer) && written;
  }
  return written;
}

QString PresentSnapshot::reviewedManifest(const QString& name, int64_t agentStrokeCount) {
  const QString text = QStringList{
      QStringLiteral("# Glimmerpad Agent Annotation (reviewed)"),
      QString(),
      QStringLiteral("**Type:** present"),
      QStringLiteral("**App:** Agent"),
      QStringLiteral("**Strokes:** %1").arg(agentStrokeCount),
      QString(),
      SessionMeta::provenanceSentence(),
      QString(),
      QStringLiteral("- Stroke metadata: session.json"),
  }.join(QLatin1Char('\n'));
  return SessionNaming::setName(text, name);
}

// Only the record and the manifest decide the result. Failed images are logged and the review
// still counts as saved, while a failed record or manifest returns false and leaves the latest
// link as it was.
bool PresentSnapshot::finishReview(StorageManager& storage, const std::vector<Annotation>& annotations,
                                   const QString& dir,
                                   const std::optional<QString>& title,
                                   const CaptureList& freshCleans) {
  bool written = true;
  // These must be on disk before writeReviewLayers lists the folder, or the newly captured
  // displays would get no review layer.
  for (const DisplayCapture& capture : freshCleans) {
    written = writePng(dir, PresentSessionFiles::clean(capture.displayId), capture.image) && written;
  }

  SessionMeta meta;
  // The folder name serves as the id, so dir must not end in a slash, for which QFileInfo gives an
  // empty file name.
  meta.id = QFileInfo(dir).fileName();
  meta.createdAtMs = nowMs();
  meta.reviewedAtMs = meta.createdAtMs;
  meta.title = title;
  meta.provenance = SessionMeta::provenanceSentence();
  // No window and no timestamps are passed, so the written record has neither "window" nor any
  // "timestampMs".
  const PresentSessionBundle bundle = PresentSessionCodec::encode(
      annotations, PresentSessionCodec::currentDisplays(), std::nullopt, {}, meta);
  const bool recordWritten =
      writeText(dir, PresentSessionFiles::record(), QString::fromUtf8(bundle.encode()));

  written = writeImageFiles(annotations, dir) && written;
  written = writeReviewLayers(annotations, dir) && written;
  // Done after the image writes, so that a thumbnail made from the earlier images is not kept.
  ThumbnailCache::invalidate(dir);

  // An empty title gets the default name here, while meta.title keeps it as given.
  const QString name = title && !title->isEmpty() ? *title : QStringLiteral("Agent annotation");
  // Marks with the human role count as well. With 3 agent marks, one of them removed, 1 human and
  // 2 review marks, the count is 3.
  const int64_t agentStrokes = std::count_if(annotations.begin(), annotations.end(), [](const Annotation& a) {
    return !a.removed && a.role != Annotation::Role::review;
  });
  const bool manifestWritten =
      writeText(dir, PresentSessionFiles::manifest(), reviewedManifest(name, agentStrokes));
  if (!recordWritten || !manifestWritten) {
    ToastWindow::showRich(QStringLiteral("Feedback failed: write error"), std::nullopt,
                          std::nullopt, kToastSeconds);
    return false;
  }
  if (!written) Log::line(QStringLiteral("glimmerpad: some review images of ") + dir + " were not written");
  storage.updateLatestLink(dir);
  ToastWindow::showRich(QStringLiteral("Feedback saved"), SessionNaming::singleLine(name),
                        QStringLiteral("checkmark.bubble.fill"), kToastSeconds);
  return true;
}

}  // namespace vm
