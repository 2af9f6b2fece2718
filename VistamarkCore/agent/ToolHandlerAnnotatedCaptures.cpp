// The two ToolHandler captures that go beyond a plain picture: numbered regions drawn onto a
// window capture, and before/after pairs.
#include <QColor>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "agent/ToolArguments.h"
#include "agent/ToolHandler.h"
#include "core/Base64.h"
#include "core/RegionPainter.h"
#include "core/ScreenCapture.h"
#include "core/VistamarkError.h"
#include "core/WindowDiscovery.h"
#include "platform/Clock.h"

namespace vm {
namespace {

using nlohmann::json;

// The desktop's red, blue, green, orange and purple, fixed so every machine draws the same.
const QColor kRegionColors[] = {QColor(255, 59, 48), QColor(0, 122, 255), QColor(52, 199, 89),
                                QColor(255, 149, 0), QColor(175, 82, 222)};

// Keeps far-off region edges (agent input up to 64 bits) in a range the painter handles; an
// edge clamped this far out is off the image either way.
double clampEdge(double value, double limit) { return std::clamp(value, -limit, limit); }

std::vector<ToolHandler::AnnotationRegion> readRegions(const json& array) {
  std::vector<ToolHandler::AnnotationRegion> regions;
  for (const json& element : array) {
    if (!element.is_object()) continue;
    ToolArguments fields(element);
    auto x = fields.integer("x"), y = fields.integer("y");
    auto width = fields.integer("width"), height = fields.integer("height");
    auto label = fields.string("label");
    if (!x || !y || !width || !height || !label) continue;
    regions.push_back({*x, *y, *width, *height, *label});
  }
  return regions;
}

QString iso8601(const QDateTime& time) { return time.toUTC().toString(Qt::ISODate); }

}  // namespace

QImage ToolHandler::renderAnnotations(const QImage& image,
                                          const std::vector<AnnotationRegion>& regions,
                                          int64_t windowWidth, int64_t windowHeight) {
  QImage canvas = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (canvas.isNull()) return {};

  // A window without a size has no scale; draw in image units then.
  const double sx = windowWidth > 0 ? double(canvas.width()) / double(windowWidth) : 1.0;
  const double sy = windowHeight > 0 ? double(canvas.height()) / double(windowHeight) : 1.0;
  const double s = std::max(sx, sy);
  const double limit = 4.0 * std::max(canvas.width(), canvas.height()) + 1000 * s;

  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  for (size_t k = 0; k < regions.size(); ++k) {
    const AnnotationRegion& region = regions[k];
    const double left = double(region.x) * sx, top = double(region.y) * sy;
    const QRectF rect = QRectF(QPointF(clampEdge(left, limit), clampEdge(top, limit)),
                               QPointF(clampEdge(left + double(region.width) * sx, limit),
                                       clampEdge(top + double(region.height) * sy, limit)))
                            .normalized();
    RegionPainter::paint(painter, {rect, kRegionColors[k % 5], int(k + 1), region.label},
                         RegionStyle::agentCapture(), s);
  }
  painter.end();
  return canvas;
}

json ToolHandler::handleCaptureAnnotated(const ToolArguments& args) {
  std::optional<QString> appName = args.string("app_name");
  if (!appName) throw VistamarkError::invalidArguments(QStringLiteral("app_name is required"));
  const json* regionArray = args.array("regions");
  if (!regionArray) throw VistamarkError::invalidArguments(QStringLiteral("regions array is required"));
  std::vector<AnnotationRegion> regions = readRegions(*regionArray);

  WindowInfo window = findTargetWindow(*appName);
  CapturedImage capture = captureWindowOf(window);
  const QImage rendered = renderAnnotations(capture.image, regions, capture.width, capture.height);
  if (rendered.isNull()) throw VistamarkError::captureEncodingFailed();
  ReplyImage reply = replyWhileWritingFile(*appName, QStringLiteral("-annotated"), rendered);

  // Outside text is appended, never passed through arg() before other placeholders.
  QString text = QStringLiteral("Captured ") + window.appName + QStringLiteral(" - ") +
                 window.windowTitle +
                 QStringLiteral(" (%1x%2) with %3 annotation(s):\n")
                     .arg(capture.width)
                     .arg(capture.height)
                     .arg(regions.size());
  for (size_t k = 0; k < regions.size(); ++k) {
    const AnnotationRegion& r = regions[k];
    text += QStringLiteral("  [%1] (%2,%3 %4x%5) ")
                .arg(k + 1)
                .arg(r.x)
                .arg(r.y)
                .arg(r.width)
                .arg(r.height) +
            r.label + QStringLiteral("\n");
  }
  return toolResultWithImage(std::move(reply.base64), text);
}

json ToolHandler::handleCaptureDiff(const ToolArguments& args) {
  std::optional<QString> appName = args.string("app_name");
  if (!appName) throw VistamarkError::invalidArguments(QStringLiteral("app_name is required"));

  WindowInfo window = findTargetWindow(*appName);
  CapturedImage capture = captureWindowOf(window);
  // Only the reduced copy is kept for the reply of the second call; the full picture goes to
  // its file now.
  QImage reply = ScreenCapture::resizeForLLM(capture.image, kReplyImageMaxDimension);
  const QDateTime now = Clock::shared()->now();
  const QString key = appName->toLower();
  const QString sizeText = QStringLiteral("(%1x%2)").arg(capture.width).arg(capture.height);

  // Look up and change the store in one step, after the capture, so that interleaved calls
  // each store or consume exactly one entry.
  std::optional<DiffSnapshot> before;
  {
    std::lock_guard lock(diffMutex_);
    auto it = diffStore_.find(key);
    if (it == diffStore_.end()) {
      diffStore_[key] = DiffSnapshot{reply, now, ++diffSequence_};
      // Abandoned pairs would otherwise hold their pictures for the life of the process.
      while (diffStore_.size() > kMaxPendingDiffs) {
        auto oldest = std::min_element(diffStore_.begin(), diffStore_.end(), [](auto& a, auto& b) {
          return a.second.sequence < b.second.sequence;
        });
        diffStore_.erase(oldest);
      }
    } else {
      before = std::move(it->second);
      diffStore_.erase(it);
    }
  }

  if (!before) {
    writeCaptureFile(*appName, QStringLiteral("-before"), capture.image);
    return toolResult(QStringLiteral("Stored 'before' snapshot of %1 ").arg(window.appName) + sizeText +
                      QStringLiteral(". Make your changes, then call capture_diff again with the "
                                     "same app_name to get the before/after comparison."));
  }

  const QByteArray beforeImage = ScreenCapture::encodePng(before->reply);
  const QByteArray afterImage = ScreenCapture::encodePng(reply);
  writeCaptureFile(*appName, QStringLiteral("-after"), capture.image);
  const QString heading = QStringLiteral("BEFORE (%1) and AFTER (%2) of %3 ")
                              .arg(iso8601(before->timestamp), iso8601(now), window.appName) +
                          sizeText;
  json content = json::array();
  content.push_back({{"type", "text"}, {"text", heading.toStdString()}});
  content.push_back({{"type", "image"}, {"data", toBase64(beforeImage)}, {"mimeType", "image/png"}});
  content.push_back({{"type", "text"}, {"text", "--- AFTER ---"}});
  content.push_back({{"type", "image"}, {"data", toBase64(afterImage)}, {"mimeType", "image/png"}});
  return json{{"content", std::move(content)}};
}

size_t ToolHandler::pendingDiffCount() const {
  std::lock_guard lock(diffMutex_);
  return diffStore_.size();
}

}  // namespace vm
