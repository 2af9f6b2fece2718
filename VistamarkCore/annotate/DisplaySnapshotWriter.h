#pragma once
// One display of a submit, start to finish: capture it, bake the regions and markup in, write
// the annotated image, cut each region from the raw capture, read its text before its markup is
// drawn in, and write the crop. Blocking work for a worker thread; touches no shared state.
#include <QImage>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "annotate/DisplayRendering.h"
#include "annotate/Marker.h"
#include "annotate/SubmitResult.h"
#include "core/Annotation.h"

namespace vm {

class DisplaySnapshotWriter {
 public:
  struct Job {
    uint32_t displayId = 0;
    QRectF displayBounds;                 // global points
    std::vector<Marker> markers;          // regions whose centre lies on this display
    std::vector<Annotation> annotations;  // shapes anchored on this display, region index set
    bool ocrMode = false;
    DisplayRendering::Options rendering;
    QString sessionDir;
    bool severalDisplays = false;         // names the image after its display
    // The display's picture when it was taken before (the submit takes every display's first,
    // then works on them); none: captured here.
    std::optional<QImage> captured;
  };

  struct Outcome {
    std::optional<CaptureWithMarkers> capture;  // none when the capture failed or was unreadable
    std::vector<std::pair<QUuid, QString>> recognizedTexts;  // marker id -> non-empty text
    std::map<int, CropPixels> cropPixels;       // per marker index, for every written crop
    std::map<int, QImage> cropImages;           // the same crops
  };

  static Outcome write(const Job& job);
  // The display as it is now; none (and a log line) when it cannot be captured.
  static std::optional<QImage> capture(uint32_t displayId);

  // Writes `bytes` to `path` through a temporary file. The error text on failure.
  static std::optional<QString> writeFile(const QString& path, const QByteArray& bytes);
};

}  // namespace vm
