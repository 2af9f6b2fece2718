/*
 * Turns picture files of a session folder into image items for a reply and keeps their total size
 * bounded. A caller reads a file with readImage(), passes the bytes to reducedImageItem(), and
 * asks ReplyImages::fits() before adding the item. ReplyImages keeps a running total, so one
 * instance must serve a whole reply.
 */
#include "agent/ToolSessionFiles.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "agent/ToolHandler.h"
#include "core/Base64.h"
#include "core/ScreenCapture.h"
#include "core/VistamarkError.h"

namespace vm::tool_files {

using nlohmann::json;

QString joinPath(const QString& dir, const QString& name) { return dir + QLatin1Char('/') + name; }

SessionFile::Read readImage(const QString& dir, const QString& name) {
  if (!name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) return SessionFile::Read{};
  return SessionFile::read(dir, name, SessionFile::Kind::picture);
}

std::optional<json> reducedImageItem(const QByteArray& png) {
  QByteArray data = png;
  const std::optional<QSize> size = SessionFile::claimedImageSize(png);
  // The size is taken from what the file claims, before any decoding, so a picture with an
  // enormous side is turned away without allocating its pixels.
  if (size && (size->width() > SessionFile::kPictureMaxSide || size->height() > SessionFile::kPictureMaxSide))
    return std::nullopt;
  const int64_t limit = ToolHandler::kReplyImageMaxDimension;
  // With the limit of 1024, a 1600x900 picture is reduced; a 1024x1024 one is not, unless its file
  // exceeds 8 MiB.
  const bool needsReducing = size && (size->width() > limit || size->height() > limit);
  if (needsReducing || data.size() > kUnchangedImageMaxBytes) {
    QImage image;
    if (size) image.loadFromData(png);
    if (image.isNull()) {
      // Too large to go out unchanged, and nothing to reduce.
      if (data.size() > kUnchangedImageMaxBytes) return std::nullopt;
    } else {
      try {
        data = ScreenCapture::encodePng(ScreenCapture::resizeForLLM(image, limit));
      } catch (const VistamarkError&) {
        // Sent as it is rather than not at all, when that is small enough.
        if (data.size() > kUnchangedImageMaxBytes) return std::nullopt;
      }
    }
  }
  return json{{"type", "image"}, {"data", toBase64(data)}, {"mimeType", "image/png"}};
}

// The `replace` handler keeps dump() from throwing on invalid UTF-8.
ReplyImages::ReplyImages(const json& contentSoFar)
    : used_(qsizetype(contentSoFar.dump(-1, ' ', false, json::error_handler_t::replace).size())) {}

// Only the base64 text is counted. With 40 MiB used, a 10 MiB item is refused and the total stays,
// so a later 5 MiB item still fits.
bool ReplyImages::fits(const json& item) {
  const auto data = item.find("data");
  const qsizetype size = data != item.end() && data->is_string() ? qsizetype(data->get_ref<const std::string&>().size()) : 0;
  if (used_ + size > kReplyImagesMaxBytes) {
    ++leftOut_;
    return false;
  }
  used_ += size;
  return true;
}

QString ReplyImages::leftOutNote() const {
  if (leftOut_ == 0) return QString();
  return QStringLiteral("(%1 more image(s) left out: the reply would pass its size limit)").arg(leftOut_);
}

}  // namespace vm::tool_files
