#include "history/HistoryItem.h"
#include "core/ManifestText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

#include "core/SessionFile.h"
#include "core/SessionNaming.h"
#include "core/StorageManager.h"
#include "core/ThumbnailCache.h"
#include "platform/Clock.h"
#include "present/PresentSessionBundle.h"

namespace vm {
namespace {

// Characters that end a line for the "rest of the line" captures below.
const QString kRestOfLine = QStringLiteral("([^\\n\\r\\x{85}\\x{2028}\\x{2029}]+)");

QString joinPath(const QString& dir, const QString& name) { return dir + QLatin1Char('/') + name; }

// The session file as UTF-8 text; nothing when it cannot be read (see SessionFile: links, FIFOs
// and files past the kind's cap are not read) or is not valid UTF-8.
std::optional<QString> readUtf8(const QString& dir, const QString& name, SessionFile::Kind kind) {
  const SessionFile::Read file = SessionFile::read(dir, name, kind);
  if (!file) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(file.bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}


// An optional sign and decimal digits only; 0 for anything else, overflow included.
int64_t parseCount(const std::optional<QString>& text) {
  if (!text) return 0;
  static const QRegularExpression number(QStringLiteral("\\A[+-]?[0-9]+\\z"));
  if (!number.match(*text).hasMatch()) return 0;
  bool ok = false;
  const qlonglong value = text->toLongLong(&ok, 10);
  return ok ? int64_t(value) : 0;
}

int64_t liveReviewMarks(const QString& sessionDir) {
  const SessionFile::Read record =
      SessionFile::read(sessionDir, QStringLiteral("session.json"), SessionFile::Kind::record);
  if (!record) return 0;
  auto bundle = PresentSessionBundle::decode(record.bytes);
  if (!bundle) return 0;
  return std::count_if(bundle->strokes.begin(), bundle->strokes.end(), [](const StrokeRecord& s) {
    return s.role == QLatin1String("review") && !s.removed;
  });
}

// Every entry of a folder, hidden ones included, in name order; empty when it cannot be listed.
QStringList folderEntries(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name);
}

std::optional<struct timespec> modificationTime(const QString& path) {
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
  return st.st_mtim;
}

// Writing the thumbnail touches the folder; put its time back so the session keeps its place
// in the list and its age for expiry.
void makeThumbnail(const QString& sessionDir, const QString& source) {
  const auto before = modificationTime(sessionDir);
  ThumbnailCache::generate(source, sessionDir);
  const auto after = modificationTime(sessionDir);
  if (before && after && (before->tv_sec != after->tv_sec || before->tv_nsec != after->tv_nsec)) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, *before};
    ::utimensat(AT_FDCWD, QFile::encodeName(sessionDir).constData(), times, 0);
  }
}

}  // namespace

std::optional<QString> HistoryItem::parseField(const QString& text, const QString& field) {
  // Only a field at the start of its own header line counts (optionally after "- ", as the
  // recorder writes them): text inside another line (a title, a label) must not pose as one, nor
  // may labels and recognized screen text after the first "##" heading.
  const QString marker = QStringLiteral("**") + field + QStringLiteral(":**");
  for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("##"))) break;
    QStringView rest;
    if (line.startsWith(marker)) rest = line.mid(marker.size());
    else if (line.startsWith(QLatin1String("- ")) && line.mid(2).startsWith(marker)) rest = line.mid(2 + marker.size());
    else continue;
    // The value ends where any line break would end it on screen.
    static const QRegularExpression breakChar(QStringLiteral("[\\r\\x{85}\\x{2028}\\x{2029}]"));
    const qsizetype end = rest.toString().indexOf(breakChar);
    QString value = trimBlanksAndTabs((end >= 0 ? rest.left(end) : rest).toString());
    if (value.isEmpty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::optional<QString> HistoryItem::parseAppFromAnnotations(const QString& text) {
  // A heading starts its own line: a label holding "### [1] ..." inside a line is no heading.
  static const QRegularExpression heading(QStringLiteral("(?:^|\\n)###[ \\t]*\\[\\d+\\][ \\t]*") + kRestOfLine);
  const auto match = heading.match(text);
  if (!match.hasMatch()) return std::nullopt;
  QString app = trimBlanksAndTabs(match.captured(1));
  if (app.isEmpty()) return std::nullopt;
  return app;
}

bool HistoryItem::hasTypeLine(const QString& text, const QString& kind) {
  // Only the header counts: labels and recognized screen text come later in a manifest and
  // may themselves hold such a line.
  const QString marker = QStringLiteral("**Type:** ") + kind;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("##"))) break;
    if (line.startsWith(marker) || line.startsWith(QStringLiteral("- ") + marker)) return true;
  }
  return false;
}

std::optional<QString> HistoryItem::findThumbnailSource(const QString& sessionDir) {
  const QStringList entries = folderEntries(sessionDir);
  auto exists = [&](const char* name) -> std::optional<QString> {
    const QString path = joinPath(sessionDir, QLatin1String(name));
    if (QFileInfo::exists(path)) return path;
    return std::nullopt;
  };
  auto firstWithPrefix = [&](const char* prefix) -> std::optional<QString> {
    for (const QString& name : entries) {
      if (name.startsWith(QLatin1String(prefix))) return joinPath(sessionDir, name);
    }
    return std::nullopt;
  };
  if (auto p = exists("baked_review.png")) return p;
  if (auto p = firstWithPrefix("baked_review-")) return p;
  if (auto p = exists("baked.png")) return p;
  if (auto p = firstWithPrefix("baked-")) return p;
  if (auto p = exists("display-annotated.png")) return p;
  if (auto p = firstWithPrefix("display-annotated-")) return p;
  if (auto p = exists("frame-000-start.png")) return p;
  return std::nullopt;
}

std::vector<HistoryItem> HistoryItem::loadAll(const StorageManager& storage, int64_t limit) {
  return loadAll(storage.sessionsDir(), limit, &ThumbnailCache::load);
}

std::vector<HistoryItem> HistoryItem::loadAll(
    const QString& root, int64_t limit, const std::function<std::optional<QImage>(const QString&)>& loadThumbnail) {
  // Hidden entries are left out by not asking for them.
  const QStringList names =
      QDir(root).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);

  // Folders newest first (name order among equal times); only as many manifests, thumbnails and
  // texts are read as the list keeps, so a large sessions folder costs one stat per folder.
  struct Folder {
    QString name;
    QString dir;
    QDateTime modified;
  };
  std::vector<Folder> folders;
  for (const QString& folderName : names) {
    const QString dir = joinPath(root, folderName);
    struct stat st;
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0) continue;
    // Links (the `latest` link among them) and plain files are not sessions.
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) continue;
    QDateTime modified =
        QDateTime::fromMSecsSinceEpoch(int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    if (!modified.isValid()) modified = Clock::shared()->now();
    folders.push_back({folderName, dir, modified});
  }
  std::stable_sort(folders.begin(), folders.end(),
                   [](const Folder& a, const Folder& b) { return a.modified > b.modified; });

  std::vector<HistoryItem> items;
  const size_t keep = size_t(std::max<int64_t>(limit, 0));
  for (const Folder& folder : folders) {
    if (items.size() >= keep) break;
    const QString& dir = folder.dir;
    const auto manifest = readUtf8(dir, QStringLiteral("SESSION.md"), SessionFile::Kind::manifest);
    if (!manifest) continue;

    HistoryItem item;
    item.id = folder.name;
    item.sessionDir = dir;
    item.timestamp = folder.modified;
    const bool recording = hasTypeLine(*manifest, QStringLiteral("recording"));
    const bool present = hasTypeLine(*manifest, QStringLiteral("present"));
    item.type = recording ? ItemType::recording : present ? ItemType::present : ItemType::snapshot;
    item.appName = parseField(*manifest, QStringLiteral("App"))
                       .value_or(parseAppFromAnnotations(*manifest).value_or(QStringLiteral("Screenshot")));
    if (present) {
      item.regionCount = parseCount(parseField(*manifest, QStringLiteral("Strokes")));
      item.reviewCount = liveReviewMarks(dir);
    } else {
      const QStringList entries = folderEntries(dir);
      item.regionCount = std::count_if(entries.begin(), entries.end(), [](const QString& name) {
        return name.startsWith(QLatin1String("region-"));
      });
    }

    item.thumbnail = loadThumbnail(dir);
    if (!item.thumbnail) {
      if (auto source = findThumbnailSource(dir)) {
        makeThumbnail(dir, *source);
        item.thumbnail = loadThumbnail(dir);
      }
    }
    item.hasMP4 = QFileInfo::exists(joinPath(dir, QStringLiteral("recording.mp4")));
    item.ocrText = readUtf8(dir, QStringLiteral("ocr.txt"), SessionFile::Kind::text);
    item.name = SessionNaming::parseName(*manifest);
    items.push_back(std::move(item));
  }
  return items;
}

QString HistoryItem::timeAgo() const {
  const int64_t seconds = timestamp.msecsTo(Clock::shared()->now()) / 1000;
  if (seconds < 60) return QStringLiteral("just now");
  if (seconds < 3600) return QString::number(seconds / 60) + QStringLiteral("m ago");
  if (seconds < 86400) return QString::number(seconds / 3600) + QStringLiteral("h ago");
  return QString::number(seconds / 86400) + QStringLiteral("d ago");
}

}  // namespace vm
