#pragma once
// "SESSION.md" of a recording folder: the recording's facts, its whole timeline as a table and a
// summary of the changes. History recognises the folder by its "**Type:** recording" line and
// reads the application from the "**App:**" line.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "recording/TimelineEntry.h"

namespace vm {

class RecordingManifest {
 public:
  struct Facts {
    QString sessionId;
    QDateTime startTime;
    QDateTime writtenAt;  // the duration runs from the start to here
    QString source;       // "human" or "mcp"
    QString appName;
    int64_t framesCaptured = 0;
    int64_t gridCols = 8;
    int64_t gridRows = 6;
    // For a recording that ended without its stop: what happened, written after the start frame.
    std::optional<QString> interruption;
  };

  RecordingManifest() = delete;

  // The line of the facts that says a recording ended without its stop (`Facts::interruption`).
  static constexpr const char* kInterruptedLabel = "- **Interrupted:** ";

  static QString build(const Facts& facts, const std::vector<TimelineEntry>& timeline);
  // The sum of the leading numbers of the "minor_changes" entries' details.
  static int64_t coalescedMinorCount(const std::vector<TimelineEntry>& timeline);
  // Text from outside (window titles, application names) inside one table cell: one line, with
  // "|" escaped so that it cannot end the cell.
  static QString tableCell(const QString& text);
};

}  // namespace vm
