#pragma once
// What one submit of annotate mode produced.
#include <QImage>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "annotate/Marker.h"
#include "core/Annotation.h"

namespace vm {

// One captured display of a submit.
struct CaptureWithMarkers {
  QString appName;      // the application of the display's first region, or "Display"
  QString windowTitle;  // "Display <id>"
  uint32_t displayId = 0;
  QImage image;         // the annotated display image, as written to its file
  int64_t width = 0;    // display size in points, truncated
  int64_t height = 0;
  std::vector<Marker> markers;  // regions whose centre lies on this display, in marker order
};

struct CropPixels {
  int w = 0;
  int h = 0;
  bool operator==(const CropPixels&) const = default;
};

struct SubmitResult {
  std::vector<CaptureWithMarkers> captures;
  std::vector<Marker> allMarkers;
  QString sessionId;
  std::optional<QString> copiedOcrText;
  std::vector<Annotation> annotations;
  std::map<int, CropPixels> cropPixels;  // keyed by marker index
  // The region images as written to their files (markup drawn in), keyed by marker index; what
  // the clipboard and a direct send hand on, so no file is read back.
  std::map<int, QImage> cropImages;
};

}  // namespace vm
