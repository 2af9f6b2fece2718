#pragma once
// Pieces the snapshot and the review-layer writers share. Internal to present/.
#include <QCoro/QCoroTask>
#include <QImage>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "core/Annotation.h"
#include "present/PresentSnapshot.h"

namespace vm::present_detail {

// Centre of the rectangle spanned by start and end, in global points.
QPointF midpoint(const Annotation& mark);
// Marks whose removed flag is not set.
std::vector<Annotation> liveMarks(const std::vector<Annotation>& marks);
// The display's bounds now; none when it is not connected.
std::optional<QRectF> displayBounds(uint32_t displayId);
// Clean captures of the displays, one after another; a display whose capture fails is left out.
// Blocking: call on a worker. `screenShowsNoneOfOurs`: the screen was seen to show none of this
// process's windows (OwnWindowsOffScreen), so it is taken as it is.
CaptureList captureDisplays(const std::vector<uint32_t>& displayIds, bool screenShowsNoneOfOurs);
// The same on a worker, with this process's windows (the toolbar, the canvases, notices) off the
// screen while it is captured and back afterwards. On the main thread.
QCoro::Task<CaptureList> captureDisplaysOffScreen(std::vector<uint32_t> displayIds);
// Encodes once and writes through a temporary file. False when either step failed.
bool writePng(const QString& dir, const QString& name, const QImage& image);
bool writeText(const QString& dir, const QString& name, const QString& text);
int64_t nowMs();
// The mark as it may be drawn: coordinates and width within the codec's limits, whatever their
// source, so that no drawing or image size can explode.
Annotation drawable(const Annotation& mark);

}  // namespace vm::present_detail
