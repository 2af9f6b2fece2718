#include "agent/ToolSessionFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <sys/stat.h>

#include "agent/ToolHandler.h"
#include "core/Base64.h"
#include "core/ScreenCapture.h"
#include "core/StorageManager.h"
#include "core/VistamarkError.h"

namespace vm::tool_files {

using nlohmann::json;

QString joinPath(const QString& dir, const QString& name) { return dir + QLatin1Char('/') + name; }

std::optional<QByteArray> readFile(const QString& dir, const QString& name) {
  if (!StorageManager::isValidSessionId(name)) return std::nullopt;
  const QString path = joinPath(dir, name);
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size > kMaxFileBytes) {
    return std::nullopt;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

std::optional<QByteArray> readImage(const QString& dir, const QString& name) {
  if (!name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) return std::nullopt;
  return readFile(dir, name);
}

json reducedImageItem(const QByteArray& png) {
  QByteArray data = png;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  const QSize size = reader.size();
  const int64_t limit = ToolHandler::kReplyImageMaxDimension;
  if (size.isValid() && (size.width() > limit || size.height() > limit)) {
    const QImage image = reader.read();
    if (!image.isNull()) {
      try {
        data = ScreenCapture::encodePng(ScreenCapture::resizeForLLM(image, limit));
      } catch (const VistamarkError&) {
        // Sent full size rather than not at all.
      }
    }
  }
  return json{{"type", "image"}, {"data", toBase64(data)}, {"mimeType", "image/png"}};
}

}  // namespace vm::tool_files
