#pragma once
// The preview image of a session folder, "thumbnail.png", shown in the History list.
// Written once; made again only after invalidate(), or when the file cannot be decoded.
#include <QImage>
#include <QString>

#include <optional>

namespace vm {

class ThumbnailCache {
 public:
  static constexpr int kWidth = 400;
  // Taller sources are cut at this height (keeping the top) so that a sliver of a source
  // cannot make a giant thumbnail.
  static constexpr int kMaxHeight = 4000;

  static QString thumbnailPath(const QString& sessionDir);
  // Makes the thumbnail from `sourceImage` unless the folder has a readable one. Gives up
  // silently when the source cannot be read or the file cannot be written.
  // Returns whether it wrote a new file.
  static bool generate(const QString& sourceImage, const QString& sessionDir);
  // The same from a picture already in memory (a null image gives up).
  static bool generate(const QImage& source, const QString& sessionDir);
  // Removes the thumbnail; a missing file is fine.
  static void invalidate(const QString& sessionDir);
  // The decoded thumbnail, or nothing when it is missing or unreadable.
  static std::optional<QImage> load(const QString& sessionDir);
  // The size a thumbnail of a source of `sourcePoints` gets: 400 wide, proportional height
  // (at least 1, at most kMaxHeight).
  static QSize thumbnailSize(QSizeF sourcePoints);
};

}  // namespace vm
