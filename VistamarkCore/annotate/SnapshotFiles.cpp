/*
 * Derives file names from the submit result alone and stores nothing, so callers passing the same
 * result get the same names. Whether display names carry an id depends on the markers' displays,
 * not on the number of captures.
 */
#include "annotate/SnapshotFiles.h"

#include <set>

namespace vm {

QString SnapshotFiles::regionImage(int index) {
  return QStringLiteral("region-%1.png").arg(index);
}

QString SnapshotFiles::displayImage(uint32_t displayId, bool severalDisplays) {
  if (!severalDisplays) return QStringLiteral("display-annotated.png");
  return QStringLiteral("display-annotated-%1.png").arg(displayId);
}

bool SnapshotFiles::hasSeveralDisplays(const SubmitResult& result) {
  std::set<uint32_t> displays;
  for (const Marker& marker : result.allMarkers) {
    // The set counts each display once: 5, 5 and 7 make two. Markers without a display are
    // skipped, so none at all gives false.
    if (marker.displayId) displays.insert(*marker.displayId);
  }
  return displays.size() > 1;
}

QString SnapshotFiles::displayImage(const SubmitResult& result, const CaptureWithMarkers& capture) {
  return displayImage(capture.displayId, hasSeveralDisplays(result));
}

QStringList SnapshotFiles::displayImages(const SubmitResult& result) {
  if (result.captures.empty()) return {displayImage(0, false)};
  const bool several = hasSeveralDisplays(result);
  QStringList names;
  for (const auto& capture : result.captures) names.append(displayImage(capture.displayId, several));
  return names;
}

}  // namespace vm
