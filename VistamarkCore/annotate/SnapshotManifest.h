#pragma once
// "SESSION.md" of a snapshot session: what was marked, where (per display, in points, pixels,
// percentages and global desktop coordinates), in which window, with which markup and recognized
// text, and which files the folder holds. Written last, after delivery. The session scanner, the
// History panel and agents read it.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "annotate/SubmitResult.h"
#include "core/Annotation.h"
#include "platform/DisplayProvider.h"

namespace vm {

class SnapshotManifest {
 public:
  SnapshotManifest() = delete;

  // Region index -> the markup drawn in that region ("arrow; text \"Fix\""), in list order.
  // Shapes without a region index are left out.
  static std::map<int, QString> markupNotes(const std::vector<Annotation>& annotations);
  // The active displays (at most 16) ordered left to right; equal left edges keep their order.
  static std::vector<PlatformDisplay> activeDisplaysSorted(std::vector<PlatformDisplay> displays);
  static std::vector<PlatformDisplay> activeDisplaysSorted();
  // A whole factor as an integer ("2"), any other with one decimal ("1.5").
  static QString scaleStr(double scale);

  // The manifest for `displays` as the platform lists them (the main display first). `time` is
  // written in UTC, whole seconds.
  static QString manifestText(const SubmitResult& result, const QString& sessionId,
                              const QDateTime& time, bool spotlight,
                              const std::vector<PlatformDisplay>& displays);
  // Writes the manifest of the current desktop and clock into the folder, atomically, and logs
  // where it went. A failed write is not reported.
  static void saveMarkdownManifest(const SubmitResult& result, const QString& sessionId,
                                   const QString& sessionDir, bool spotlight);
};

}  // namespace vm
