#pragma once
// The files of a present session folder and the reading of a stored drawing back into marks.
//
//   clean.png / clean-<display id>.png    a display without our own windows
//   baked.png / baked-<display id>.png    the same with the strokes drawn in (or, for an agent
//                                         drawing without captures, a strokes-only render)
//   baked_review.png / baked_review-<display id>.png   the layers of a finished review
//   img-<MARK ID>.png                     the picture of an image mark
//   session.json                          the record (PresentSessionBundle)
//   SESSION.md                            the Markdown manifest the History and agents read
#include <QImage>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/Annotation.h"
#include "present/PresentSessionBundle.h"
#include "present/PresentSessionCodec.h"

namespace vm {

class PresentSessionFiles {
 public:
  PresentSessionFiles() = delete;

  static QString record() { return QStringLiteral("session.json"); }
  static QString manifest() { return QStringLiteral("SESSION.md"); }
  // Without a display id the single-display name ("clean.png"), else "clean-<id>.png".
  static QString clean(std::optional<uint32_t> displayId);
  static QString baked(std::optional<uint32_t> displayId);
  static QString reviewLayer(std::optional<uint32_t> displayId);
  // "img-" + the mark id's canonical upper-case text + ".png".
  static QString picture(const QUuid& markId);

  // "clean.png", or a name starting with "clean-" and ending with ".png".
  static bool isCleanFile(const QString& name);
  // The decimal unsigned 32-bit number between the last "-" and ".png" of a clean file's name;
  // none for "clean.png" and for anything that does not read.
  static std::optional<uint32_t> cleanFileDisplayId(const QString& name);
  // Clean file names in the folder, in name order; none when it cannot be listed.
  static std::vector<QString> cleanFiles(const QString& folder);

  // The path of a file named in a record, inside `folder`; none for a name that could lead out
  // of it (empty, absolute, ".", or holding "..", "/" or "\").
  static std::optional<QString> storedFilePath(const QString& folder, const QString& name);

  // A stored drawing made ready for the live screen.
  struct Drawing {
    std::vector<Annotation> annotations;  // placed on the given displays, pictures filled in
    TimestampMap timestampsMs;            // for marks whose record has a time
    std::optional<QString> name;          // the title, else the front window's app, else none
  };
  // Places the strokes on `displays` (PresentSessionCodec::remap) and, when `imageFolder` is
  // given, reads each image mark's picture from the file its record names. Records are matched
  // to marks by the canonical id text; of records sharing an id the first wins. A picture that
  // cannot be read, or whose name is refused by storedFilePath(), leaves the mark without one.
  static Drawing readDrawing(const PresentSessionBundle& bundle,
                             const std::optional<QString>& imageFolder,
                             const std::vector<DisplayInfo>& displays);
};

}  // namespace vm
