/*
 * Turns the JSON strokes of one call into annotations in global points, then encodes them as a
 * present session with its manifest text. The conversion goes over the strokes twice: first to add
 * up the picture sizes, then to resolve each frame to a rectangle, map both ends of the stroke
 * through it and build the mark. A stroke that cannot be placed is skipped, while a number out of
 * range throws and gives up the whole call.
 */
#include "agent/AgentAnnotate.h"

#include <QByteArray>
#include <QStringList>
#include <QUuid>

#include <cmath>

#include "core/SessionFile.h"
#include "core/SessionNaming.h"
#include "core/WindowDiscovery.h"
#include "platform/DisplayProvider.h"
#include "present/SessionMeta.h"

namespace vm {
namespace {

using nlohmann::json;

// The largest 32-bit unsigned value. Without this bound the cast in displayRect would wrap, and id
// 4294967296 would match display 0.
constexpr int64_t kMaxDisplayOrWindowId = 4294967295LL;

// The pointer leads into the object and is valid only while that object lives. A key that holds
// JSON null still gives a pointer; only an absent key or a non-object gives nullptr.
const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

QString limitText() { return QString::number(int64_t(AgentAnnotate::kCoordinateLimit)); }

// The number when it is finite and within the coordinate limit; throws otherwise.
double checkedCoordinate(double value, const QString& field) {
  // NaN compares false with everything, so the limit test alone would let it through.
  if (!std::isfinite(value) || std::abs(value) > AgentAnnotate::kCoordinateLimit) {
    throw AgentAnnotate::InvalidNumber(field + QStringLiteral(" must be a finite number between -") +
                                       limitText() + QStringLiteral(" and ") + limitText());
  }
  return value;
}

// An absent or non-numeric value gives nothing and leaves the choice to the caller; a number out
// of range throws, under a name such as strokes[2].frame.x.
std::optional<double> coordinate(const json& object, const char* key, const QString& prefix) {
  std::optional<double> value = AgentAnnotate::dbl(member(object, key));
  if (!value) return std::nullopt;
  return checkedCoordinate(*value, prefix + QLatin1Char('.') + QLatin1String(key));
}

// A point object counts only when both x and y are numbers.
std::optional<QPointF> point(const json* value, const QString& field) {
  if (!value || !value->is_object()) return std::nullopt;
  // Both are read before either is tested, so a y out of range throws even when x is missing.
  std::optional<double> x = coordinate(*value, "x", field);
  std::optional<double> y = coordinate(*value, "y", field);
  if (!x || !y) return std::nullopt;
  return QPointF(*x, *y);
}

std::optional<QRectF> mainDisplayBounds() {
  const std::vector<PlatformDisplay> displays = DisplayProvider::shared()->displays();
  // With no display there is no rectangle, and convert skips the stroke.
  if (displays.empty()) return std::nullopt;
  return displays.front().frame;
}

std::optional<QRectF> displayRect(const json& frame) {
  std::optional<int64_t> id = AgentAnnotate::intValue(member(frame, "displayId"));
  // The range is tested before the cast to 32 bits. An id that matches no display, or one with an
  // empty frame, falls through to the first display.
  if (id && *id >= 0 && *id <= kMaxDisplayOrWindowId) {
    for (const PlatformDisplay& display : DisplayProvider::shared()->displays()) {
      if (display.id == uint32_t(*id) && !display.frame.isEmpty()) return display.frame;
    }
  }
  return mainDisplayBounds();
}

std::optional<QRectF> windowRect(const json& frame) {
  std::optional<int64_t> id = AgentAnnotate::intValue(member(frame, "windowId"));
  // Unlike a display, a window has no fallback: without a usable id the stroke is skipped rather
  // than drawn in the wrong place.
  if (!id || *id < 0 || *id > kMaxDisplayOrWindowId) return std::nullopt;
  return WindowDiscovery::bounds(*id);
}

// `w` when present (whatever it holds), else `width`.
std::optional<double> regionSize(const json& frame, const char* shortKey, const char* longKey,
                                 const QString& prefix) {
  const char* key = member(frame, shortKey) ? shortKey : longKey;
  return coordinate(frame, key, prefix);
}

std::optional<QRectF> regionRect(const json& frame, const QString& prefix) {
  std::optional<double> x = coordinate(frame, "x", prefix);
  std::optional<double> y = coordinate(frame, "y", prefix);
  std::optional<double> w = regionSize(frame, "w", "width", prefix);
  std::optional<double> h = regionSize(frame, "h", "height", prefix);
  if (!x || !y || !w || !h) return std::nullopt;
  return QRectF(*x, *y, *w, *h);
}

std::optional<QRectF> referenceRectOf(const json& frame, const QString& prefix) {
  const json* type = member(frame, "type");
  // A frame without a type string counts as a display, so an empty frame lands on the first one. A
  // type string that is not known drops the stroke instead.
  if (!type || !type->is_string()) return displayRect(frame);
  const std::string& name = type->get_ref<const std::string&>();
  if (name == "display") return displayRect(frame);
  if (name == "window") return windowRect(frame);
  if (name == "region") return regionRect(frame, prefix);
  return std::nullopt;
}

QSizeF imageSizeOf(const json& frame, const QString& prefix) {
  // The 0 makes mapPixelToScreen use scale 1 on that axis.
  return QSizeF(coordinate(frame, "imageWidth", prefix).value_or(0),
                coordinate(frame, "imageHeight", prefix).value_or(0));
}

QString textOr(const json& stroke, const char* key, const QString& fallback) {
  const json* value = member(stroke, key);
  if (!value || !value->is_string()) return fallback;
  return QString::fromStdString(value->get_ref<const std::string&>());
}

double strokeWidth(const json& stroke, const QString& prefix) {
  std::optional<double> width = AgentAnnotate::dbl(member(stroke, "strokeWidth"));
  // Only a missing or non-numeric width gets the default; a width of 0 is refused below.
  if (!width) return AgentAnnotate::kDefaultStrokeWidth;
  if (!std::isfinite(*width) || *width <= 0 || *width > AgentAnnotate::kStrokeWidthLimit) {
    throw AgentAnnotate::InvalidNumber(prefix + QStringLiteral(".strokeWidth must be a finite number above 0 and at most ") +
                                       QString::number(int64_t(AgentAnnotate::kStrokeWidthLimit)));
  }
  return *width;
}

QPointF mapped(QPointF pixel, QSizeF size, const QRectF& rect, const QString& field) {
  const QPointF result = AgentAnnotate::mapPixelToScreen(pixel, size, rect);
  // Checked again after mapping, because a tiny image size makes a huge scale: pixel 500 of an
  // image 0.01 wide, shown on 1000 points, lands 50,000,000 points from the rectangle's edge.
  if (!std::isfinite(result.x()) || !std::isfinite(result.y()) ||
      std::abs(result.x()) > AgentAnnotate::kCoordinateLimit ||
      std::abs(result.y()) > AgentAnnotate::kCoordinateLimit) {
    throw AgentAnnotate::InvalidNumber(field + QStringLiteral(" lands outside the screen coordinate range (±") +
                                       limitText() + QStringLiteral(" points)"));
  }
  return result;
}

}  // namespace

std::optional<int64_t> AgentAnnotate::intValue(const json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  // Unsigned comes first because the library's is_number_integer is also true for unsigned values,
  // and reading one above INT64_MAX as signed would turn it negative.
  if (value->is_number_unsigned()) {
    const auto u = value->get<uint64_t>();
    if (u > uint64_t(INT64_MAX)) return std::nullopt;
    return int64_t(u);
  }
  if (value->is_number_integer()) return value->get<int64_t>();
  const double d = std::trunc(value->get<double>());
  // The upper bound is excluded: 2^63 is exact as a double but one more than int64_t holds, while
  // -2^63 still fits. Converting a value outside this range would be undefined.
  if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return std::nullopt;
  return int64_t(d);
}

std::optional<double> AgentAnnotate::dbl(const json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

QSizeF AgentAnnotate::imageSize(const json& frame) { return imageSizeOf(frame, QStringLiteral("frame")); }

// For a rectangle at (100, 50) of 800 by 600 and an image of 1600 by 1200, both scales are 0.5, so
// pixel (400, 200) maps to (300, 150).
QPointF AgentAnnotate::mapPixelToScreen(QPointF pixel, QSizeF imageSize, const QRectF& refRect) {
  const double sx = imageSize.width() > 0 ? std::abs(refRect.width()) / imageSize.width() : 1;
  const double sy = imageSize.height() > 0 ? std::abs(refRect.height()) / imageSize.height() : 1;
  return QPointF(refRect.x() + pixel.x() * sx, refRect.y() + pixel.y() * sy);
}

QByteArray AgentAnnotate::pictureBytes(const QString& imageBase64) {
  QString data = imageBase64;
  // Everything through the first comma is cut off. A "data:" text without a comma goes on whole,
  // and the strict decoder refuses its colon.
  if (data.startsWith(QLatin1String("data:")) && data.contains(QLatin1Char(','))) {
    data = data.mid(data.indexOf(QLatin1Char(',')) + 1);
  }
  const auto decoded =
      QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // Characters beyond Latin-1 became '?', which the strict decoder has refused already.
  if (!decoded) return QByteArray();
  return decoded.decoded;
}

QImage AgentAnnotate::decodePicture(const QString& imageBase64) {
  const QByteArray bytes = pictureBytes(imageBase64);
  if (bytes.isEmpty()) return QImage();
  return QImage::fromData(bytes);
}

AgentAnnotate::Conversion AgentAnnotate::convert(const json& strokes) {
  Conversion result;
  if (!strokes.is_array()) return result;
  // The pictures' sizes from their headers first: memory is spent only on a call within budget.
  std::vector<QByteArray> pictures(strokes.size());
  // Summed over the whole call. Each entry of pictures keeps its stroke's index, and an empty
  // entry means there is nothing to decode.
  int64_t pixels = 0;
  for (size_t i = 0; i < strokes.size(); ++i) {
    const json& stroke = strokes[i];
    if (!stroke.is_object()) continue;
    const json* kindValue = member(stroke, "kind");
    if (!kindValue || !kindValue->is_string() ||
        Annotation::kindFromRawValue(QString::fromStdString(kindValue->get_ref<const std::string&>())) !=
            Annotation::Kind::image) {
      continue;
    }
    pictures[i] = pictureBytes(textOr(stroke, "imageBase64", QString()));
    if (pictures[i].isEmpty()) continue;
    // A picture whose header gives no size is not decoded at all.
    const std::optional<QSize> size = SessionFile::claimedImageSize(pictures[i]);
    if (!size) {
      pictures[i].clear();
      continue;
    }
    // Widened before multiplying, since 50000 by 50000 already overflows 32 bits. A picture of
    // 8000 by 6000 makes 48 million and passes; another of 2000 by 1500 brings the sum to 51
    // million and throws.
    pixels += int64_t(size->width()) * size->height();
    if (pixels > kMaxPicturePixels) {
      throw InvalidNumber(QStringLiteral("the pictures of the image strokes are too large together: more than %1 "
                                         "million pixels (the limit of one call); nothing was decoded or saved")
                              .arg(kMaxPicturePixels / 1'000'000));
    }
  }
  for (size_t i = 0; i < strokes.size(); ++i) {
    const json& stroke = strokes[i];
    if (!stroke.is_object() || stroke.empty()) continue;
    const json* kindValue = member(stroke, "kind");
    if (!kindValue || !kindValue->is_string()) continue;
    std::optional<Annotation::Kind> kind =
        Annotation::kindFromRawValue(QString::fromStdString(kindValue->get_ref<const std::string&>()));
    if (!kind) continue;
    // The index is the position in the array as sent, so skipped strokes do not shift the numbers
    // in error messages.
    const QString prefix = QStringLiteral("strokes[%1]").arg(i);
    const json* frameValue = member(stroke, "frame");
    const json frame = frameValue && frameValue->is_object() ? *frameValue : json::object();
    std::optional<QRectF> rect = referenceRectOf(frame, prefix + QStringLiteral(".frame"));
    // This comes before the ends and the width are read, so bad numbers there do not throw for a
    // stroke that is skipped here.
    if (!rect) continue;
    const QSizeF size = imageSizeOf(frame, prefix + QStringLiteral(".frame"));
    // A missing start becomes pixel (0, 0), the rectangle's origin, and a missing end repeats the
    // start.
    const QPointF startPixel = point(member(stroke, "start"), prefix + QStringLiteral(".start")).value_or(QPointF(0, 0));
    const QPointF endPixel = point(member(stroke, "end"), prefix + QStringLiteral(".end")).value_or(startPixel);
    const QPointF start = mapped(startPixel, size, *rect, prefix + QStringLiteral(".start"));
    const QPointF end = mapped(endPixel, size, *rect, prefix + QStringLiteral(".end"));
    const Color color = Color::fromHex(textOr(stroke, "color", QString::fromLatin1(kDefaultColor)));
    QImage picture;
    // Pixels are decoded only now that the whole call is within budget. An image stroke without
    // usable bytes still becomes a mark, with a null picture.
    if (*kind == Annotation::Kind::image && !pictures[i].isEmpty()) picture = QImage::fromData(pictures[i]);
    result.annotations.emplace_back(QUuid::createUuid(), *kind, start, end, color, strokeWidth(stroke, prefix),
                                    textOr(stroke, "text", QString()), textOr(stroke, "label", QString()),
                                    picture, 0.0, Annotation::Role::agent, false);
  }
  return result;
}

QString AgentAnnotate::drawingName(const std::optional<QString>& title) {
  if (title) {
    // Trimmed before the test, so a title of spaces alone gets the default name.
    const QString line = SessionNaming::singleLine(*title).trimmed();
    if (!line.isEmpty()) return line;
  }
  return QStringLiteral("Agent annotation");
}

PresentSessionBundle AgentAnnotate::bundle(const std::vector<Annotation>& annotations,
                                           const std::vector<DisplayInfo>& displays, const QString& sessionId,
                                           int64_t createdAtMs, const std::optional<QString>& title) {
  SessionMeta meta;
  meta.schemaVersion = 1;
  meta.id = sessionId;
  meta.createdAtMs = createdAtMs;
  meta.title = title;
  meta.provenance = SessionMeta::provenanceSentence();
  TimestampMap timestamps;
  // Keyed by annotation id, so the ids must differ; convert gives each mark a fresh one. The added
  // milliseconds keep the order: from 1000, the third stroke gets 1002.
  for (size_t i = 0; i < annotations.size(); ++i) timestamps[annotations[i].id] = createdAtMs + int64_t(i);
  return PresentSessionCodec::encode(annotations, displays, std::nullopt, timestamps, meta);
}

QString AgentAnnotate::manifest(const QString& name, int64_t strokeCount) {
  // The empty strings become blank lines, which separate the Markdown paragraphs.
  const QStringList lines = {
      QStringLiteral("# Glimmerpad Agent Annotation"),
      QString(),
      QStringLiteral("**Type:** present"),
      QStringLiteral("**App:** Agent"),
      QStringLiteral("**Strokes:** ") + QString::number(strokeCount),
      QString(),
      SessionMeta::provenanceSentence(),
      QString(),
      QStringLiteral("- Stroke metadata: session.json"),
  };
  return SessionNaming::setName(lines.join(QLatin1Char('\n')), name);
}

}  // namespace vm
