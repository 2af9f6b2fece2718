#pragma once
// Turns an agent's drawing (annotate_understanding) into agent marks on the screen, and writes the
// present session folder the person reviews it in.
//
// Stroke coordinates are pixels of an image the agent captured earlier; each stroke's frame names
// what that image showed (a window, a display or a region) and how large it was, which places the
// pixels in global points. Numbers from the agent are checked before anything is drawn or stored:
// an infinite or absurd coordinate, size or width is refused with a message naming the field.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/Annotation.h"
#include "present/PresentSessionBundle.h"
#include "present/PresentSessionCodec.h"

namespace vm {

class AgentAnnotate {
 public:
  AgentAnnotate() = delete;

  // Accepted coordinates (image pixels, region points, mapped global points) lie within this
  // distance of the origin, the same bound stored drawings are read with.
  static constexpr double kCoordinateLimit = PresentSessionCodec::kCoordinateLimit;
  // Accepted stroke widths: more than 0, at most this many points.
  static constexpr double kStrokeWidthLimit = PresentSessionCodec::kStrokeWidthLimit;
  static constexpr const char* kDefaultColor = "#EF4444";
  static constexpr double kDefaultStrokeWidth = 6;
  // The pictures of one call's image strokes together, in decoded pixels (about 200 MB as
  // 32-bit pixels): a call past it is refused before any picture is decoded.
  static constexpr int64_t kMaxPicturePixels = 50'000'000;

  // A number of the agent's that cannot be used; the text names the stroke and the field.
  class InvalidNumber : public std::runtime_error {
   public:
    explicit InvalidNumber(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

   private:
    QString text_;
  };

  // The strokes that were accepted, as marks in global points, in the order sent.
  struct Conversion {
    std::vector<Annotation> annotations;
  };

  // Every stroke with a known kind and a resolvable frame, converted; the others are skipped.
  // Throws InvalidNumber for a number that is not finite or out of range, and for pictures whose
  // sizes together pass kMaxPicturePixels (checked from their headers, before decoding).
  static Conversion convert(const nlohmann::json& strokes);

  // (imageWidth, imageHeight), each 0 when absent or not a number. Throws InvalidNumber.
  static QSizeF imageSize(const nlohmann::json& frame);
  // Image pixels to global points: the rectangle's origin plus the point scaled by the rectangle's
  // size over the image size (scale 1 on an axis whose image size is not above 0).
  static QPointF mapPixelToScreen(QPointF pixel, QSizeF imageSize, const QRectF& refRect);

  // The drawing's name: the title when it is non-empty, else "Agent annotation".
  static QString drawingName(const std::optional<QString>& title);
  // The record of the drawing, with the stroke at position i stamped createdAtMs + i.
  static PresentSessionBundle bundle(const std::vector<Annotation>& annotations,
                                     const std::vector<DisplayInfo>& displays, const QString& sessionId,
                                     int64_t createdAtMs, const std::optional<QString>& title);
  // "SESSION.md" of a fresh agent drawing, named `name` on one line.
  static QString manifest(const QString& name, int64_t strokeCount);
  // The picture of an image stroke: base64 (optionally a data URL) decoded strictly; a null image
  // when it does not decode.
  static QImage decodePicture(const QString& imageBase64);
  // The bytes of such a picture, not decoded; empty when the base64 is not valid.
  static QByteArray pictureBytes(const QString& imageBase64);

  // Integer keys (windowId, displayId): integers unchanged, other finite numbers truncated toward
  // zero, nothing for non-numbers and values beyond 64 bits.
  static std::optional<int64_t> intValue(const nlohmann::json* value);
  // Any JSON number as a double; nothing for anything else.
  static std::optional<double> dbl(const nlohmann::json* value);
};

}  // namespace vm
