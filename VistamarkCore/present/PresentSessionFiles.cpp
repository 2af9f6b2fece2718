/*
 * Builds the image file names of a session folder, recognises clean files among its entries, and
 * turns a stored drawing back into marks. Name building and parsing mirror each other: the id that
 * clean() puts in a name is what cleanFileDisplayId() gets out again. readDrawing() lets the codec
 * place the strokes first, then looks up the record behind each mark for its picture and time,
 * with storedFilePath() deciding which recorded names may be opened.
 */
#include "present/PresentSessionFiles.h"

#include "core/SessionFile.h"

#include <QDir>
#include <QRegularExpression>

#include <limits>
#include <map>

namespace vm {
namespace {

QString withDisplay(const char* stem, std::optional<uint32_t> displayId) {
  // An id of 0 is still an id and gives "clean-0.png"; the plain name stands for no id at all.
  if (!displayId) return QString::fromLatin1(stem) + QStringLiteral(".png");
  return QString::fromLatin1(stem) + QLatin1Char('-') + QString::number(*displayId) +
         QStringLiteral(".png");
}

}  // namespace

QString PresentSessionFiles::clean(std::optional<uint32_t> displayId) {
  return withDisplay("clean", displayId);
}

QString PresentSessionFiles::baked(std::optional<uint32_t> displayId) {
  return withDisplay("baked", displayId);
}

QString PresentSessionFiles::reviewLayer(std::optional<uint32_t> displayId) {
  return withDisplay("baked_review", displayId);
}

QString PresentSessionFiles::picture(const QUuid& markId) {
  return QStringLiteral("img-") + PresentSessionCodec::idText(markId) + QStringLiteral(".png");
}

bool PresentSessionFiles::isCleanFile(const QString& name) {
  return name == QLatin1String("clean.png") ||
         (name.startsWith(QLatin1String("clean-")) && name.endsWith(QLatin1String(".png")));
}

std::optional<uint32_t> PresentSessionFiles::cleanFileDisplayId(const QString& name) {
  if (!isCleanFile(name)) return std::nullopt;
  const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
  if (dash < 0) return std::nullopt;
  // The 4 is the length of ".png". For "clean-42.png" the dash is at 5 and the size is 12, so 2
  // characters from position 6 are taken: "42". "clean-.png" leaves an empty text, which the
  // pattern refuses.
  const QString digits = name.mid(dash + 1, name.size() - dash - 1 - 4);
  static const QRegularExpression decimal(QStringLiteral("\\A[0-9]{1,10}\\z"));
  if (!decimal.match(digits).hasMatch()) return std::nullopt;
  const qulonglong value = digits.toULongLong();
  // Ten digits fit easily in 64 bits, so the conversion cannot overflow, but they can exceed 32:
  // 4294967295 passes and 4294967296 gives none instead of wrapping to 0.
  if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return uint32_t(value);
}

std::vector<QString> PresentSessionFiles::cleanFiles(const QString& folder) {
  std::vector<QString> names;
  const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  for (const QString& name : entries) {
    if (isCleanFile(name)) names.push_back(name);
  }
  return names;
}

std::optional<QString> PresentSessionFiles::storedFilePath(const QString& folder,
                                                          const QString& name) {
  // Names the system writes are "img-<ID>.png": anything like a path is refused outright.
  if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")) ||
      name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
      name.contains(QChar(0))) {
    return std::nullopt;
  }
  // filePath() returns an absolute name unchanged, so the slash test has to come before it. It
  // does not check that the file exists.
  return QDir(folder).filePath(name);
}

PresentSessionFiles::Drawing PresentSessionFiles::readDrawing(
    const PresentSessionBundle& bundle, const std::optional<QString>& imageFolder,
    const std::vector<DisplayInfo>& displays) {
  Drawing drawing;
  drawing.annotations = PresentSessionCodec::remap(bundle, displays);

  std::map<QString, const StrokeRecord*> records;
  // The map points into bundle.strokes rather than copying records, which holds because the bundle
  // outlives this call.
  for (const StrokeRecord& stroke : bundle.strokes) records.try_emplace(stroke.id, &stroke);

  for (Annotation& mark : drawing.annotations) {
    auto found = records.find(PresentSessionCodec::idText(mark.id));
    if (found == records.end()) continue;
    const StrokeRecord& record = *found->second;
    if (imageFolder && record.imageFile) {
      // Used purely as a gate: the path is dropped, and readImage() gets the folder and the name
      // separately.
      if (storedFilePath(*imageFolder, *record.imageFile)) {
        if (auto picture = SessionFile::readImage(*imageFolder, *record.imageFile)) mark.image = std::move(*picture);
      }
    }
    if (record.timestampMs) drawing.timestampsMs[mark.id] = *record.timestampMs;
  }

  // A title that is set but empty still wins over the app name.
  if (bundle.meta.title) {
    drawing.name = bundle.meta.title;
  } else if (bundle.window) {
    drawing.name = bundle.window->appName;
  }
  return drawing;
}

}  // namespace vm
