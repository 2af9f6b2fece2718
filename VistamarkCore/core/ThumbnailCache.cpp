#include "core/ThumbnailCache.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>

#include "core/AtomicFile.h"
#include "core/ImageReduction.h"

namespace vm {

QString ThumbnailCache::thumbnailPath(const QString& sessionDir) {
  return sessionDir + QStringLiteral("/thumbnail.png");
}

QSize ThumbnailCache::thumbnailSize(QSizeF source) {
  const double height = source.height() * kWidth / std::max(source.width(), 1.0);
  const double clamped = std::isfinite(height) ? std::clamp(height, 1.0, double(kMaxHeight)) : 1.0;
  return QSize(kWidth, int(std::lround(clamped)));
}

bool ThumbnailCache::generate(const QString& sourceImage, const QString& sessionDir) {
  // A file that does not decode (cut short by a crash, say) counts as missing.
  if (QFile::exists(thumbnailPath(sessionDir)) && load(sessionDir)) return false;
  return generate(QImage(sourceImage), sessionDir);
}

bool ThumbnailCache::generate(const QImage& source, const QString& sessionDir) {
  const QString target = thumbnailPath(sessionDir);
  if (QFile::exists(target) && load(sessionDir)) return false;
  if (source.isNull()) return false;
  const QSizeF points = source.deviceIndependentSize();
  const QSize size = thumbnailSize(points);
  // Past the height cap only the top of the source is shown, at the same proportions.
  const double shownHeight = std::min(points.height(), size.height() * points.width() / kWidth);
  const QRectF shown(0, 0, source.width(), shownHeight * source.devicePixelRatio());

  // Reduced on this thread and the process's own workers, not by Qt's smooth scaling: that hands
  // bands to Qt's global thread pool and waits for them, and the recorder makes thumbnails while
  // others may wait for it on that pool.
  QImage picture = source.copy(shown.toAlignedRect());
  if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied)
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
  const QImage thumbnail = picture.width() >= size.width() && picture.height() >= size.height()
                               ? reduceImage(picture, size)
                               // A picture smaller than the thumbnail: a few pixels to enlarge.
                               : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (thumbnail.isNull()) return false;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!thumbnail.save(&buffer, "PNG") || png.isEmpty()) return false;
  // Renamed into place: a reader never sees half a file, and two racing writers both leave a
  // complete one.
  return writeFileAtomically(target, png);
}

void ThumbnailCache::invalidate(const QString& sessionDir) { QFile::remove(thumbnailPath(sessionDir)); }

std::optional<QImage> ThumbnailCache::load(const QString& sessionDir) {
  QImageReader reader(thumbnailPath(sessionDir));
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

}  // namespace vm
