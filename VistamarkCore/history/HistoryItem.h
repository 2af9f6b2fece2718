#pragma once
// One stored session as the History list shows it, and the scan of the sessions folder.
#include <QDateTime>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vm {

class StorageManager;

struct HistoryItem {
  enum class ItemType { snapshot, recording, present };

  QString id;             // the session folder's name
  QString sessionDir;     // the folder as listed in the sessions folder
  QDateTime timestamp;    // the folder's modification time (the scan's time if unreadable)
  ItemType type = ItemType::snapshot;
  int64_t regionCount = 0;  // present: the "Strokes" count; others: "region-" files
  QString appName;
  std::optional<QImage> thumbnail;
  bool hasMP4 = false;
  std::optional<QString> name;
  int64_t reviewCount = 0;  // present: live review marks in "session.json"; others 0
  std::optional<QString> ocrText;

  // Age as a short text ("just now", "5m ago", "3h ago", "2d ago") by the shared clock.
  QString timeAgo() const;

  // Scans the sessions folder of `storage`'s data root: at most `limit` items, newest first.
  // Never fails: whatever cannot be read is left out. Makes a missing thumbnail from the
  // session's images, leaving the folder's modification time as it was.
  static std::vector<HistoryItem> loadAll(const StorageManager& storage, int64_t limit);
  // The same over `sessionsDir`, reading each existing thumbnail through `loadThumbnail` (given
  // the session folder).
  static std::vector<HistoryItem> loadAll(
      const QString& sessionsDir, int64_t limit,
      const std::function<std::optional<QImage>(const QString&)>& loadThumbnail);

  // Readers of a manifest's text (also driven by the fuzz targets).
  // The text after "**<field>:**" (and any white space) up to the end of its line, trimmed.
  static std::optional<QString> parseField(const QString& text, const QString& field);
  // The application of the first "### [<index>] <application>" heading.
  static std::optional<QString> parseAppFromAnnotations(const QString& text);
  // Whether the manifest's header (the lines before its first "##" heading) has a line
  // starting with "**Type:** <kind>", optionally after "- ".
  static bool hasTypeLine(const QString& text, const QString& kind);

 private:
  // The image a missing thumbnail is made from.
  static std::optional<QString> findThumbnailSource(const QString& sessionDir);
};

}  // namespace vm
