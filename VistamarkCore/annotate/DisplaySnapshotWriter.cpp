/*
 * Turns one display of a submit into files and an outcome. The picture comes from the job or from
 * a fresh capture, and without one the outcome stays empty. It then feeds two paths: the whole
 * display is rendered with regions and markup into one image, and each region is cut from the
 * untouched capture into its own crop. A failure in one image is logged or skipped and the work
 * goes on with the next. Everything is read from the job and returned in the outcome.
 */
#include "annotate/DisplaySnapshotWriter.h"
#include "core/SessionFile.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QFileInfo>

#include <algorithm>

#include "annotate/SnapshotFiles.h"
#include "annotate/SnapshotGeometry.h"
#include "core/AnnotationRenderer.h"
#include "core/Log.h"
#include "core/PngEncoder.h"
#include "core/ScreenCapture.h"
#include "core/TextRecognizer.h"
#include "core/VistamarkError.h"
#include "platform/Geometry.h"
#include "platform/PlatformError.h"

namespace vm {
namespace {

void logSaveError(const QString& name, const QString& error) {
  Log::line(QStringLiteral("glimmerpad: save error ") + name + QStringLiteral(": ") + error);
}

}  // namespace

// Turns a thrown capture error into a log line and an empty result, so callers only test for a
// picture. Handlers are tried from top to bottom, so the two error types with their own text stand
// before the general one.
std::optional<QImage> DisplaySnapshotWriter::capture(uint32_t displayId) {
  auto fail = [](const QString& description) {
    Log::line(QStringLiteral("glimmerpad: display capture error: ") + description);
    return std::nullopt;
  };
  try {
    return ScreenCapture::captureDisplay(displayId, false).image;
  } catch (const VistamarkError& error) {
    return fail(error.description());
  } catch (const PlatformError& error) {
    return fail(error.message());
  } catch (const std::exception& error) {
    return fail(QString::fromUtf8(error.what()));
  }
}

// Success is the empty optional, so a caller writes `if (auto error = writeFile(...))` and enters
// the branch only on failure.
std::optional<QString> DisplaySnapshotWriter::writeFile(const QString& path,
                                                        const QByteArray& bytes) {
  // Never through a link at the name: a temporary file in the folder, renamed over it.
  const QFileInfo target(path);
  // The path is split because the write takes folder and name apart: "/s/a.png" becomes "/s" and
  // "a.png".
  if (!SessionFile::write(target.path(), target.fileName(), bytes))
    return QStringLiteral("could not be written into ") + target.path();
  return std::nullopt;
}

DisplaySnapshotWriter::Outcome DisplaySnapshotWriter::write(const Job& job) {
  Outcome outcome;
  const QDir dir(job.sessionDir);
  const std::optional<QImage> captured = job.captured ? job.captured : capture(job.displayId);
  // The reason has already been logged by capture(), so the empty outcome is all the caller gets.
  if (!captured) return outcome;
  const QImage& image = *captured;

  const QRectF& bounds = job.displayBounds;
  // Pixels per point, for each axis: a 2880 pixel wide image of a 1440 point wide display gives 2.
  // The bounds must have a width and a height, as both are divisors.
  const double sx = image.width() / bounds.width();
  const double sy = image.height() / bounds.height();

  // The raw `image` is kept beside the rendered one, since the crops below must come from pixels
  // without badges, blur or markup.
  const DisplayRendering::Result rendered = DisplayRendering::renderAnnotationsOnDisplay(
      image, bounds, job.markers, job.annotations, sx, sy, job.rendering);
  const QString imageName = SnapshotFiles::displayImage(job.displayId, job.severalDisplays);
  if (rendered.failure == DisplayRendering::Failure::blurFailed) {
    // An unblurred image would show what spotlight mode promised to hide.
    Log::line(QStringLiteral("glimmerpad: spotlight blur failed; ") + imageName +
              QStringLiteral(" left out"));
  } else if (rendered.failure) {
    logSaveError(imageName, VistamarkError::captureEncodingFailed().description());
  } else {
    // An empty array is the encoder's sign of failure, so it is tested before anything reaches the
    // disk.
    const QByteArray png = encodePngFast(rendered.image);
    if (png.isEmpty()) {
      logSaveError(imageName, VistamarkError::captureEncodingFailed().description());
    } else if (auto error = writeFile(dir.filePath(imageName), png)) {
      logSaveError(imageName, *error);
    }
  }

  // Line widths and other lengths need one factor for both axes. The larger one is taken, as in
  // the display rendering, so markup has the same weight in both images.
  const double scale = std::max(sx, sy);
  for (const Marker& marker : job.markers) {
    const QRectF source = SnapshotGeometry::mapRect(marker.rect, bounds.topLeft(), sx, sy);
    // A region of no width or height has nothing to cut, read or write.
    const auto pixels = SnapshotGeometry::cropPixelSize(source.size());
    // Skips only this region; the later ones are still cut.
    if (!pixels) continue;
    QImage crop(*pixels, QImage::Format_ARGB32_Premultiplied);
    if (crop.isNull()) continue;
    crop.fill(Qt::transparent);
    {
      // Cut from the raw capture; what lies outside it stays transparent.
      QPainter painter(&crop);
      // Source mode copies the capture's pixels, alpha included, instead of blending them with the
      // transparent fill.
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(QRectF(QPointF(0, 0), source.size()), image, source);
    }
    // Text is read before the region's own markup covers any of it.
    if (job.ocrMode) {
      // Stored under the marker's id rather than its number, because numbers change when a region
      // is removed. Empty text adds no entry, so a missing id means nothing was read.
      const QString text = TextRecognizer::recognizeJoined(crop);
      if (!text.isEmpty()) outcome.recognizedTexts.emplace_back(marker.id, text);
    }
    // Holds pointers into the job's own list, which outlives this loop, so no shape is copied. A
    // shape without a region index appears on the display image alone.
    std::vector<const Annotation*> markup;
    for (const Annotation& a : job.annotations) {
      if (a.regionIndex && *a.regionIndex == marker.index) markup.push_back(&a);
    }
    if (!markup.empty()) {
      QPainter painter(&crop);
      painter.setRenderHint(QPainter::Antialiasing);
      const auto mapPoint = [&](const QPointF& p) {
        // The origin is the region's corner, not the display's, because the crop's pixel 0,0 is
        // that corner.
        return SnapshotGeometry::mapPoint(p, marker.rect.topLeft(), sx, sy);
      };
      for (const Annotation* a : markup) AnnotationRenderer::draw(painter, *a, mapPoint, scale);
    }
    const QByteArray cropPng = encodePngFast(crop);
    // Leaves the region without crop entries, though text read above stays in the outcome.
    if (cropPng.isEmpty()) continue;
    const QString cropName = SnapshotFiles::regionImage(marker.index);
    if (auto error = writeFile(dir.filePath(cropName), cropPng)) logSaveError(cropName, *error);
    outcome.cropPixels[marker.index] = {crop.width(), crop.height()};
    outcome.cropImages[marker.index] = crop;
  }

  // Filled in even when the display image failed: `image` is then null, while the markers and
  // sizes still hold.
  CaptureWithMarkers capture;
  // The first region's window names the whole capture; "Display" stands in when there is no region
  // or its app is unknown.
  capture.appName = job.markers.empty() || !job.markers.front().windowAppName
                        ? QStringLiteral("Display")
                        : *job.markers.front().windowAppName;
  capture.windowTitle = QStringLiteral("Display %1").arg(job.displayId);
  capture.displayId = job.displayId;
  capture.image = rendered.image;
  // Size in points, not pixels, with the fraction dropped: 1440.5 becomes 1440. The crop sizes
  // above are in pixels.
  capture.width = truncToInt(bounds.width());
  capture.height = truncToInt(bounds.height());
  capture.markers = job.markers;
  outcome.capture = std::move(capture);
  return outcome;
}

}  // namespace vm
