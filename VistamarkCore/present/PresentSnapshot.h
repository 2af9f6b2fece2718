#pragma once
// Writes present session folders: the person's snapshot of a drawing, the image layers of an
// agent's drawing, and the person's finished review of one. File names: PresentSessionFiles.
//
// Pixels travel as QImage between the steps (capture, bake, clipboard); PNG is made only where a
// file is written. Bakes and strokes-only renders draw through the one AnnotationRenderer.
//
// Threads: save(), capturePerDisplayClean() and captureMissingFeedbackCleans() are coroutines
// started on the main thread; they take their captures one after another on a worker and come
// back to the main thread. Everything else runs on the main thread (it reads the display list,
// and the finishing steps touch the clipboard and show toasts).
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/Annotation.h"
#include "present/PresentSessionCodec.h"
#include "present/WindowContext.h"

namespace vm {
class StorageManager;
}

namespace vm {

// One clean capture: a display's pixels without this process's windows.
struct DisplayCapture {
  uint32_t displayId = 0;
  QImage image;  // the display's native pixels
};
// In the order the captures were taken.
using CaptureList = std::vector<DisplayCapture>;
// Display id -> the marks whose midpoint lies on it, in list order; ascending display id.
using DisplayGroups = std::map<uint32_t, std::vector<Annotation>>;

struct SnapshotResult {
  QString dir;                     // the new session folder
  std::optional<QString> appName;  // the front application when the snapshot was taken
};

class PresentSnapshot {
 public:
  PresentSnapshot() = delete;

  static constexpr double kToastSeconds = 4.0;
  // Every strokes-only render is at most this many pixels on its longer side.
  static constexpr int kStrokesImageMaxDimension = 900;

  // ---- the person's snapshot ----

  // Captures every display that holds a mark (the fallback display when none does), writes a new
  // session folder (clean and baked images, pictures, "session.json", "SESSION.md"), moves the
  // `latest` link, puts the baked image (one display) or a text summary (several) on the
  // clipboard and shows "Snapshot saved". Marks flagged removed in a review are recorded and
  // counted but not drawn into the images. A display whose capture fails is left out; with no
  // capture at all, or when the files could not be written, it shows "Snapshot failed: ..." and
  // gives none. The folder is one of `storage`'s, which outlives the save.
  static QCoro::Task<std::optional<SnapshotResult>> save(StorageManager& storage,
                                                         std::vector<Annotation> annotations,
                                                         TimestampMap timestampsMs,
                                                         uint32_t fallbackDisplayId);
  // The part of save() after the captures.
  static std::optional<SnapshotResult> finishSave(StorageManager& storage, const CaptureList& cleans,
                                                  const DisplayGroups& groups,
                                                  const std::vector<Annotation>& annotations,
                                                  const TimestampMap& timestampsMs);

  // Writes "img-<ID>.png" for every image mark that holds a picture, removed ones included.
  // Returns false when a file could not be written.
  static bool writeImageFiles(const std::vector<Annotation>& annotations, const QString& dir);
  // The clean capture with `strokes` drawn in, on a canvas of the capture's pixels; line widths
  // scale with the larger of its pixels-per-point ratios. None when the capture is empty or the
  // display bounds have no area (a display that vanished).
  static std::optional<QImage> bakedImage(const QImage& clean, const std::vector<Annotation>& strokes,
                                          const QRectF& displayBounds);
  // The first display whose bounds hold the point (right and bottom edges outside).
  static std::optional<uint32_t> displayID(QPointF point);
  // Marks by the display of their midpoint, removed ones included; marks on no display join none.
  static DisplayGroups groupByDisplay(const std::vector<Annotation>& annotations);
  // The front-most application other than this process, with its front window; none when there
  // is no such application.
  static std::optional<WindowContext> frontmostWindowContext();

  // ---- agent drawings and reviews ----

  // Clean captures of the displays holding live marks (empty when none lies on a display).
  static QCoro::Task<CaptureList> capturePerDisplayClean(std::vector<Annotation> annotations);
  // The same captures taken on the calling thread, which waits for them (a tool call's worker).
  static CaptureList capturePerDisplayCleanNow(const std::vector<Annotation>& annotations);
  // "clean-<id>.png" and "baked-<id>.png" per capture; without captures a strokes-only
  // "baked.png". Returns false when a file could not be written.
  static bool writeAgentCaptureLayers(const CaptureList& cleans,
                                      const std::vector<Annotation>& annotations,
                                      const QString& dir);
  // Clean captures of the displays that hold live review marks but have no clean file yet.
  static QCoro::Task<CaptureList> captureMissingFeedbackCleans(std::vector<Annotation> annotations,
                                                               QString dir);
  // Rewrites a reviewed folder in place: the fresh clean captures, "session.json" with the review
  // time, the pictures, the review layers, "SESSION.md" named after `title` (or "Agent
  // annotation"), the `latest` link, and the toast "Feedback saved". Returns false, and shows
  // "Feedback failed: write error" instead, when the record or the manifest could not be written.
  static bool finishReview(StorageManager& storage, const std::vector<Annotation>& annotations, const QString& dir,
                           const std::optional<QString>& title, const CaptureList& freshCleans);
  // The live marks whose midpoint lies on the display, baked into its clean capture.
  static std::optional<QImage> bake(const std::vector<Annotation>& annotations, uint32_t displayId,
                                    const QImage& clean);
  // The live marks alone on a light grey ground with a 40-point margin, at most `maxDimension`
  // pixels on the longer side and never enlarged more than twice. None without live marks.
  static std::optional<QImage> renderStrokesImage(const std::vector<Annotation>& annotations,
                                                  int maxDimension);
  // "baked_review-<id>.png" per clean file of the folder ("baked_review.png" for "clean.png" and
  // for a clean file without a readable id); a strokes-only "baked_review.png" when the folder
  // holds no clean file. Returns false when a file could not be written.
  static bool writeReviewLayers(const std::vector<Annotation>& annotations, const QString& dir);
  // The display holding the most live marks (the lowest id among equals); none without any.
  static std::optional<uint32_t> primaryDisplayID(const std::vector<Annotation>& annotations);
  // Display ids of the folder's clean files; a clean file without an id in its name stands for
  // the primary display of the marks that are not review comments.
  static std::set<uint32_t> storedCleanDisplayIDs(const QString& dir,
                                                  const std::vector<Annotation>& annotations);

  // ---- texts ----

  // "SESSION.md" of a person's snapshot.
  static QString snapshotManifest(const std::optional<WindowContext>& window, int64_t strokeCount,
                                  const std::vector<QString>& bakedFiles);
  // The clipboard text of a snapshot of several displays; `displayDir` is the folder as shown
  // to the person ("~/...").
  static QString clipboardSummary(const std::optional<WindowContext>& window, int64_t markCount,
                                  const QString& displayDir, const std::vector<QString>& bakedFiles);
  // "SESSION.md" of a reviewed agent drawing.
  static QString reviewedManifest(const QString& name, int64_t agentStrokeCount);
};

}  // namespace vm
