#pragma once
// Conversion between the live marks of a drawing and its stored record, "session.json".
//
// Every stroke is stored twice: at its absolute global points, and normalized to the display it
// lies on together with that display's position in the screen list. Reopening places each stroke
// on the display at the same position, scaled to that display's current bounds, so a drawing
// survives a change of resolution or of the display arrangement.
//
// Writers: currentDisplays(), then encode() with those displays, then PresentSessionBundle::encode().
// Readers: PresentSessionBundle::decode(), then remap() onto currentDisplays(). The codec itself
// reads and writes no files and keeps no state.
#include <QPointF>
#include <QRectF>
#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/Annotation.h"
#include "present/PresentSessionBundle.h"

namespace vm {

// Creation time of each mark, ms since 1970-01-01 UTC, keyed by the mark's id.
using TimestampMap = std::map<QUuid, int64_t>;

class PresentSessionCodec {
 public:
  PresentSessionCodec() = delete;

  // Coordinates read from a record are kept within this many points of the origin, and stroke
  // widths within 0...kStrokeWidthLimit, so that no image size computed from them can explode.
  static constexpr double kCoordinateLimit = 1'000'000;
  static constexpr double kStrokeWidthLimit = 1000;

  // One stroke record per annotation, in list order (zOrder = position). A stroke belongs to the
  // first display whose bounds contain the midpoint of its start-end rectangle, else to the first
  // display; with no display at all it has no displayIndex and its normalized points equal its
  // absolute ones. Image strokes always name "img-<ID>.png"; timestamps come from the map.
  static PresentSessionBundle encode(const std::vector<Annotation>& annotations,
                                     const std::vector<DisplayInfo>& displays,
                                     const std::optional<WindowContext>& window,
                                     const TimestampMap& timestampsMs, const SessionMeta& meta);
  // The marks placed on `displays` (as a rule currentDisplays()): each stroke's normalized points
  // on the display at position displayIndex of the list, on the first display when that index is
  // absent or out of range, at the normalized numbers themselves when the list is empty.
  // Strokes of an unknown kind are dropped; a malformed id becomes a new one, a role other than
  // "agent" or "review" human, an unreadable colour black. No mark carries a picture.
  static std::vector<Annotation> remap(const PresentSessionBundle& bundle,
                                       const std::vector<DisplayInfo>& displays);
  // The same conversion at the stored absolute points, no display consulted.
  static std::vector<Annotation> decode(const PresentSessionBundle& bundle);

  // ((x - minX) / width, (y - minY) / height); (0, 0) for a rectangle without width or height.
  static QPointF normalize(QPointF point, const QRectF& rect);
  static QPointF denormalize(QPointF point, const QRectF& rect);

  // The displays connected now, in the platform's order (primary first); `index` is the position.
  static std::vector<DisplayInfo> currentDisplays();

  // The canonical text of an id: 36 characters, upper-case hexadecimal, no braces.
  static QString idText(const QUuid& id);
  // A point with NaN made 0 and every coordinate within kCoordinateLimit.
  static QPointF clampedPoint(QPointF point);
  static double clampedStrokeWidth(double width);
};

}  // namespace vm
