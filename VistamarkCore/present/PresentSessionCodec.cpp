/*
 * Converts marks to stroke records and back. Encoding finds a home display for each mark and
 * stores its points both absolute and relative to that display. The two ways back, remap and
 * decode, differ only in which of these points they hand to markFrom, which builds the mark and
 * replaces unusable values. Limits apply only on this way back; encoding stores coordinates and
 * widths as the marks hold them.
 */
#include "present/PresentSessionCodec.h"

#include <algorithm>
#include <cmath>

#include "platform/DisplayProvider.h"
#include "platform/Geometry.h"

namespace vm {
namespace {

// Stands in for a display when there is none: normalized and absolute points coincide.
const QRectF kUnitRect(0, 0, 1, 1);

// Null only for an empty list. The index is compared with the position in the list, not with
// DisplayInfo::index. The pointer leads into the caller's list, which must not change while it is
// used.
const DisplayInfo* displayFor(const std::optional<int64_t>& index,
                              const std::vector<DisplayInfo>& displays) {
  if (displays.empty()) return nullptr;
  if (!index || *index < 0 || *index >= int64_t(displays.size())) return &displays.front();
  return &displays[size_t(*index)];
}

// NaN needs its own test because std::clamp would hand it through. Infinite values end up at the
// limit with their sign.
double clampedCoordinate(double value) {
  if (std::isnan(value)) return 0;
  return std::clamp(value, -PresentSessionCodec::kCoordinateLimit,
                    PresentSessionCodec::kCoordinateLimit);
}

// The shared part of remap and decode: everything but the placing of the points.
std::optional<Annotation> markFrom(const StrokeRecord& stroke, QPointF start, QPointF end) {
  const auto kind = Annotation::kindFromRawValue(stroke.kind);
  if (!kind) return std::nullopt;
  QUuid id = QUuid::fromString(stroke.id);
  if (id.isNull()) id = QUuid::createUuid();
  Annotation::Role role = Annotation::Role::human;
  if (stroke.role == QLatin1String("agent")) role = Annotation::Role::agent;
  if (stroke.role == QLatin1String("review")) role = Annotation::Role::review;
  // A rotation that is not finite becomes 0; other values are kept without a limit.
  const double rotation = std::isfinite(stroke.rotation) ? stroke.rotation : 0;
  return Annotation(id, *kind, PresentSessionCodec::clampedPoint(start),
                    PresentSessionCodec::clampedPoint(end), Color::fromHex(stroke.colorHex),
                    PresentSessionCodec::clampedStrokeWidth(stroke.strokeWidth), stroke.text,
                    stroke.label, QImage(), rotation, role, stroke.removed);
}

}  // namespace

// QUuid prints lower case, hence the conversion. Image file names contain this text, so changing
// its form would change the names that encode stores.
QString PresentSessionCodec::idText(const QUuid& id) {
  return id.toString(QUuid::WithoutBraces).toUpper();
}

// Each axis is limited by itself: (2000000, 5) becomes (1000000, 5).
QPointF PresentSessionCodec::clampedPoint(QPointF point) {
  return QPointF(clampedCoordinate(point.x()), clampedCoordinate(point.y()));
}

// Negative widths become 0 and 5000 becomes 1000.
double PresentSessionCodec::clampedStrokeWidth(double width) {
  if (std::isnan(width)) return 0;
  return std::clamp(width, 0.0, kStrokeWidthLimit);
}

// For a rectangle at (100, 50) of size 200 x 100, the point (150, 100) gives (0.25, 0.5). Points
// outside give values below 0 or above 1, which are kept so that strokes reaching over an edge
// survive. The test avoids a division by zero.
QPointF PresentSessionCodec::normalize(QPointF point, const QRectF& rect) {
  if (rect.width() == 0 || rect.height() == 0) return QPointF(0, 0);
  return QPointF((point.x() - rect.left()) / rect.width(), (point.y() - rect.top()) / rect.height());
}

// Undoes normalize for a rectangle with a size: (0.25, 0.5) on one at (0, 0) of size 400 x 300
// gives (100, 150).
QPointF PresentSessionCodec::denormalize(QPointF point, const QRectF& rect) {
  return QPointF(rect.left() + rect.width() * point.x(), rect.top() + rect.height() * point.y());
}

std::vector<DisplayInfo> PresentSessionCodec::currentDisplays() {
  std::vector<DisplayInfo> result;
  int64_t index = 0;
  for (const PlatformDisplay& display : DisplayProvider::shared()->displays()) {
    result.push_back({display.id, index++, display.frame, display.scaleFactor});
  }
  return result;
}

PresentSessionBundle PresentSessionCodec::encode(const std::vector<Annotation>& annotations,
                                                 const std::vector<DisplayInfo>& displays,
                                                 const std::optional<WindowContext>& window,
                                                 const TimestampMap& timestampsMs,
                                                 const SessionMeta& meta) {
  PresentSessionBundle bundle;
  bundle.meta = meta;
  bundle.displays = displays;
  bundle.window = window;
  int64_t zOrder = 0;
  for (const Annotation& a : annotations) {
    const QPointF midpoint = rectFromPoints(a.start, a.end).center();
    const DisplayInfo* display = nullptr;
    for (const DisplayInfo& d : displays) {
      // The first match ends the search, so where bounds overlap the order of the list decides.
      if (rectContains(d.bounds, midpoint)) {
        display = &d;
        break;
      }
    }
    if (!display && !displays.empty()) display = &displays.front();
    const QRectF frame = display ? display->bounds : kUnitRect;

    StrokeRecord stroke;
    stroke.id = idText(a.id);
    stroke.kind = Annotation::rawValue(a.kind);
    stroke.colorHex = a.color.toHexString();
    stroke.strokeWidth = a.strokeWidth;
    stroke.text = a.text;
    stroke.label = a.label;
    if (a.kind == Annotation::Kind::image) stroke.imageFile = "img-" + stroke.id + ".png";
    stroke.rotation = a.rotation;
    stroke.role = Annotation::rawValue(a.role);
    stroke.removed = a.removed;
    stroke.startAbs = a.start;
    stroke.endAbs = a.end;
    stroke.startNorm = normalize(a.start, frame);
    stroke.endNorm = normalize(a.end, frame);
    // Stores the display's own index, while readers look it up by list position. The two agree
    // only if the caller numbers the list from 0 in order, as currentDisplays does.
    if (display) stroke.displayIndex = display->index;
    stroke.zOrder = zOrder++;
    // A mark without an entry in the map is stored without a time.
    if (auto time = timestampsMs.find(a.id); time != timestampsMs.end()) {
      stroke.timestampMs = time->second;
    }
    bundle.strokes.push_back(std::move(stroke));
  }
  return bundle;
}

// Width and height scale separately: a point at (0.5, 0.5) lands at (1000, 500) on a 2000 x 1000
// display at the origin, whatever the old size was. Stroke widths are not scaled. Marks come out
// in the order of the list; zOrder is not consulted.
std::vector<Annotation> PresentSessionCodec::remap(const PresentSessionBundle& bundle,
                                                   const std::vector<DisplayInfo>& displays) {
  std::vector<Annotation> marks;
  for (const StrokeRecord& stroke : bundle.strokes) {
    const DisplayInfo* display = displayFor(stroke.displayIndex, displays);
    const QRectF frame = display ? display->bounds : kUnitRect;
    if (auto mark = markFrom(stroke, denormalize(stroke.startNorm, frame),
                             denormalize(stroke.endNorm, frame))) {
      marks.push_back(std::move(*mark));
    }
  }
  return marks;
}

// Suits uses where the marks must stay at the global points they were drawn at, even if the
// displays have changed since.
std::vector<Annotation> PresentSessionCodec::decode(const PresentSessionBundle& bundle) {
  std::vector<Annotation> marks;
  for (const StrokeRecord& stroke : bundle.strokes) {
    if (auto mark = markFrom(stroke, stroke.startAbs, stroke.endAbs)) marks.push_back(std::move(*mark));
  }
  return marks;
}

}  // namespace vm
